"""Runs the sample workbench service as a real child process for the tests,
the way the launcher does: its output goes to a log file."""

import json
import os
import re
import socket
import subprocess
import sys
import tempfile
import urllib.error
import urllib.request
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "tools" / "testkit"))
from waiting import negative_window, wait_until  # noqa: E402,F401 (negative_window: for the tests)

LISTENING = re.compile(r"Modaro sample workbench: listening on http://127\.0\.0\.1:(\d+)/ \(pid (\d+)\)")

# Switches and launch facts must come from what a test passes, not from the
# environment the test suite happens to run in.
CLEARED_VARIABLES = ("PYTHONUNBUFFERED", "PYTHONDONTWRITEBYTECODE", "MODARO_CONFIG_DIR",
                     "MODARO_RELEASE_VERSION", "MODARO_RELEASE_BUILD", "MODARO_SAMPLE_HEALTH",
                     "MODARO_SAMPLE_START_DELAY", "MODARO_SAMPLE_CRASH_BEFORE_READY",
                     "MODARO_SAMPLE_INTERPRETER", "MODARO_SAMPLE_TEST_ENDPOINTS")


def workbench_folder() -> Path:
    given = os.environ.get("MODARO_WORKBENCH_DIR")
    if given:
        return Path(given).resolve()
    return (Path(__file__).resolve().parent.parent / "ModaroWorkbench").resolve()


def free_port() -> int:
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def clean_environment(extra=None) -> dict:
    env = {name: value for name, value in os.environ.items() if name not in CLEARED_VARIABLES}
    env.update(extra or {})
    return env


class Answer:
    def __init__(self, status, headers, body):
        self.status = status
        self.headers = headers
        self.body = body

    def json(self):
        return json.loads(self.body.decode("utf-8"))


class Workbench:
    """One service process. Use as a context manager; it is always stopped."""

    def __init__(self, args=(), env=None, port=0, command=None, folder=None):
        self.folder = folder or workbench_folder()
        self.interpreter = self.folder / "runtime" / "x86_64" / "bin" / "python3"
        self.app = self.folder / "app.py"
        self.requested_port = port
        self.command = command or [str(self.interpreter), "-B", "-u", str(self.app),
                                   "--port", str(port), *args]
        self.env = clean_environment(env)
        self._scratch = tempfile.TemporaryDirectory(prefix="modaro-workbench-test-")
        self.log_path = Path(self._scratch.name) / "Modaro.log"
        self.process = None
        self.port = None

    def __enter__(self):
        with open(self.log_path, "ab") as log:
            self.process = subprocess.Popen(self.command, cwd=self.folder, env=self.env,
                                            stdin=subprocess.DEVNULL, stdout=log, stderr=log)
        return self

    def __exit__(self, *_exc):
        self.stop()
        self._scratch.cleanup()

    def stop(self):
        if self.process and self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=5)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()

    def log(self) -> str:
        return self.log_path.read_text(encoding="utf-8", errors="replace")

    def wait_until_listening(self, timeout=10.0) -> int:
        def listening():
            if self.process.poll() is not None:
                raise AssertionError(f"the service ended with status {self.process.returncode} "
                                     f"before listening; log:\n{self.log()}")
            return LISTENING.search(self.log())
        found = wait_until(listening, timeout,
                           lambda: f"the service to listen; log:\n{self.log()}", interval=0.05)
        self.port = int(found.group(1))
        return self.port

    def wait_for_exit(self, timeout=10.0) -> int:
        return self.process.wait(timeout=timeout)

    def request(self, method, path, body=None, content_type="application/json", timeout=5.0):
        data = None
        headers = {}
        if body is not None:
            data = body if isinstance(body, bytes) else json.dumps(body).encode("utf-8")
            if content_type:
                headers["Content-Type"] = content_type
        request = urllib.request.Request(f"http://127.0.0.1:{self.port}{path}", data=data,
                                         method=method, headers=headers)
        try:
            with urllib.request.urlopen(request, timeout=timeout) as reply:
                return Answer(reply.status, reply.headers, reply.read())
        except urllib.error.HTTPError as error:
            return Answer(error.code, error.headers, error.read())

    def get(self, path, **kwargs):
        return self.request("GET", path, **kwargs)

    def post(self, path, body=None, **kwargs):
        return self.request("POST", path, body=body if body is not None else b"", **kwargs)

    def test_call(self, path, body=None):
        """A test-only endpoint: a POST with a JSON body (an empty object by default)."""
        return self.post(path, {} if body is None else body)


def accepts_connections(port, host="127.0.0.1") -> bool:
    try:
        with socket.create_connection((host, port), timeout=0.5):
            return True
    except OSError:
        return False


def run_tests():
    import unittest
    unittest.main(verbosity=2)


if __name__ == "__main__":
    sys.exit("this module is a helper of the workbench tests")
