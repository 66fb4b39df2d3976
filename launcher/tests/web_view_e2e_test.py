"""The workbench web view for real: Xvfb, a private session bus and home, the sample
workbench on the workbench port, the launcher's own bundle."""

import threading
import unittest
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

from launcher_e2e import LauncherTestCase, page_loaded, post_json, records, wait_until

OUTSIDE_PAGE = "http://modaro-proxy-check.invalid/picture.png"


class RecordingProxy:
    """An HTTP proxy that forwards nothing: it notes each request it is sent and
    answers it with a small page of its own."""

    def __init__(self):
        self.requests = []
        proxy = self

        class Handler(BaseHTTPRequestHandler):
            def answer(self):
                proxy.requests.append(f"{self.command} {self.path}")
                body = b"<!doctype html><title>from the proxy</title>"
                self.send_response(200)
                self.send_header("Content-Type", "text/html")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            do_GET = do_POST = do_HEAD = do_CONNECT = answer

            def log_message(self, *args):
                pass

        self.server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.url = f"http://127.0.0.1:{self.server.server_address[1]}"
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def stop(self):
        self.server.shutdown()
        self.server.server_close()
        self.thread.join()


class WebViewTest(LauncherTestCase):
    def test_the_workbench_loads_direct_while_other_hosts_go_through_the_environments_proxy(self):
        proxy = RecordingProxy()
        self.addCleanup(proxy.stop)
        self.service()
        self.launcher(env={"http_proxy": proxy.url, "no_proxy": "", "NO_PROXY": ""})
        wait_until(page_loaded, 40,
                   lambda: f"the workbench page to load; the proxy saw {proxy.requests}")
        # The proxy is in use for any other host: an image from elsewhere goes to it
        # (a frame from elsewhere is not even requested: the navigation policy stops it).
        load_image = f"const image = new Image(); image.src = {OUTSIDE_PAGE!r}; return true"
        command = post_json("__test/command", {"evaluate": load_image})["id"]
        wait_until(lambda: [r for r in records("evaluated") or []
                                          if r.get("command") == command], 20, "the page never took the command")
        wait_until(lambda: f"GET {OUTSIDE_PAGE}" in proxy.requests, 20, f"the image did not go through the proxy: {proxy.requests}")
        loopback = [r for r in proxy.requests if "127.0.0.1" in r or "localhost" in r]
        self.assertEqual(loopback, [], "the workbench went through the proxy")


if __name__ == "__main__":
    unittest.main(verbosity=2)
