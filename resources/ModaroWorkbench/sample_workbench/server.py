"""HTTP side of the sample service: the contract endpoints a real service must
answer, the pages, and the test-only endpoints under /__test/."""

import io
import json
import os
import socket
import struct
import sys
import time
from datetime import datetime
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from pathlib import Path
from typing import Any, Dict, Optional, Tuple
from urllib.parse import parse_qs, urlsplit

from .health import health_answer
from .state import DEFAULT_PAGE, DEFAULT_PROJECTS, SampleState

WEB_FOLDER = Path(__file__).resolve().parent.parent / "web"

# Only these files are served; nothing is looked up from the request path.
PAGES = {
    "/": ("index.html", "text/html; charset=utf-8"),
    "/index.html": ("index.html", "text/html; charset=utf-8"),
    "/camera.html": ("camera.html", "text/html; charset=utf-8"),
    "/page-bridge.js": ("page-bridge.js", "text/javascript; charset=utf-8"),
    "/workbench.js": ("workbench.js", "text/javascript; charset=utf-8"),
    "/workbench.css": ("workbench.css", "text/css; charset=utf-8"),
}

SAMPLE_DOWNLOAD = "Sample download from the Modaro sample workbench.\n样例下载文件。\n".encode()

LAUNCH_VARIABLES = ("MODARO_CONFIG_DIR", "MODARO_RELEASE_VERSION", "MODARO_RELEASE_BUILD",
                    "PYTHONDONTWRITEBYTECODE")

MAX_BODY_BYTES = 1 << 20
BROKEN_DOWNLOAD_PROMISED = 4 << 20
BROKEN_DOWNLOAD_SENT = 256 << 10
MAX_PROJECTS_DELAY = 30.0
MAX_HOOK_DELAY_MS = 60_000
TEST_PREFIX = "/__test/"


class BadRequest(Exception):
    pass


def log_line(text: str) -> None:
    print(f"{datetime.now().isoformat(timespec='seconds')} {text}", flush=True)


def launch_facts() -> Dict[str, Any]:
    """How this process was started, for checking the launcher's command line."""
    stdout_buffer = getattr(sys.stdout, "buffer", None)
    return {
        "pid": os.getpid(),
        "orig_argv": list(sys.orig_argv),
        "interpreter": os.environ.get("MODARO_SAMPLE_INTERPRETER"),
        "cwd": os.getcwd(),
        "env": {name: os.environ.get(name) for name in LAUNCH_VARIABLES},
        "dont_write_bytecode": bool(sys.flags.dont_write_bytecode),
        # -u (or PYTHONUNBUFFERED) leaves standard output without a buffer layer.
        "unbuffered": stdout_buffer is not None and not isinstance(stdout_buffer,
                                                                    io.BufferedWriter),
    }


def validated_hook_entry(name: Any, entry: Any) -> Dict[str, Any]:
    if not isinstance(name, str) or not name.startswith("modaro"):
        raise BadRequest("hook must be a page hook name starting with 'modaro'")
    if not isinstance(entry, dict):
        raise BadRequest("a hook entry must be a JSON object")
    unknown = set(entry) - {"result", "throw", "async", "delay_ms"}
    if unknown:
        raise BadRequest(f"unknown hook entry keys: {', '.join(sorted(unknown))}")
    if "throw" in entry and not isinstance(entry["throw"], str):
        raise BadRequest("throw must be the error message text")
    if "async" in entry and not isinstance(entry["async"], bool):
        raise BadRequest("async must be true or false")
    delay = entry.get("delay_ms", 0)
    if isinstance(delay, bool) or not isinstance(delay, (int, float)) or not (
            0 <= delay <= MAX_HOOK_DELAY_MS):
        raise BadRequest(f"delay_ms must be between 0 and {MAX_HOOK_DELAY_MS}")
    return entry


def validated_projects_answer(body: Any) -> Optional[Dict[str, Any]]:
    if not isinstance(body, dict):
        raise BadRequest("expected a JSON object with 'json', 'text' or 'default'")
    if body.get("default") is True:
        return None
    if ("json" in body) == ("text" in body):
        raise BadRequest("give exactly one of 'json' (any JSON value) or 'text' (raw body)")
    if "text" in body and not isinstance(body["text"], str):
        raise BadRequest("'text' must be a string")
    status = body.get("status", 200)
    if isinstance(status, bool) or not isinstance(status, int) or not 100 <= status <= 599:
        raise BadRequest("'status' must be an HTTP status between 100 and 599")
    delay = body.get("delay", 0)
    if isinstance(delay, bool) or not isinstance(delay, (int, float)) or not (
            0 <= delay <= MAX_PROJECTS_DELAY):
        raise BadRequest(f"'delay' must be between 0 and {MAX_PROJECTS_DELAY} seconds")
    answer = {"status": status, "delay": delay}
    if "json" in body:
        answer["json"] = body["json"]
    else:
        answer["text"] = body["text"]
    return answer


class WorkbenchServer(ThreadingHTTPServer):
    daemon_threads = True

    def __init__(self, port: int, health_mode: str, state: SampleState,
                 test_endpoints: bool = False) -> None:
        self.health_mode = health_mode
        self.state = state
        self.test_endpoints = test_endpoints
        super().__init__(("127.0.0.1", port), WorkbenchHandler)


class WorkbenchHandler(BaseHTTPRequestHandler):
    server: WorkbenchServer
    server_version = "ModaroSampleWorkbench/1"
    _quiet = False

    # --- plumbing -------------------------------------------------------------

    def log_message(self, format: str, *args: Any) -> None:  # noqa: A002 (stdlib name)
        # Standard output is the launcher's log file.
        if not self._quiet:
            log_line(f"{self.address_string()} {format % args}")

    def send_bytes(self, status: int, content_type: str, body: bytes,
                   headers: Optional[Dict[str, str]] = None) -> None:
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Cache-Control", "no-store")
        for name, value in (headers or {}).items():
            self.send_header(name, value)
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    def send_json(self, value: Any, status: int = 200) -> None:
        body = json.dumps(value, ensure_ascii=False).encode("utf-8")
        self.send_bytes(status, "application/json; charset=utf-8", body)

    def send_problem(self, status: int, message: str) -> None:
        self.send_json({"error": message}, status)

    def read_json(self) -> Any:
        # A JSON content type keeps other web sites from posting here with a
        # plain form or beacon: browsers preflight it, and nothing answers that.
        content_type = self.headers.get("Content-Type", "").split(";")[0].strip().lower()
        if content_type != "application/json":
            raise BadRequest("send the body as application/json")
        try:
            length = int(self.headers.get("Content-Length", "0"))
        except ValueError:
            raise BadRequest("Content-Length is not a number") from None
        if length < 0 or length > MAX_BODY_BYTES:
            raise BadRequest(f"the body must be at most {MAX_BODY_BYTES} bytes")
        raw = self.rfile.read(length)
        try:
            return json.loads(raw.decode("utf-8"))
        except (UnicodeDecodeError, ValueError) as error:
            raise BadRequest(f"the body is not valid JSON: {error}") from None

    def split_target(self) -> Tuple[str, Dict[str, list]]:
        parts = urlsplit(self.path)
        return parts.path, parse_qs(parts.query, keep_blank_values=True)

    # --- dispatch -------------------------------------------------------------

    def do_GET(self) -> None:
        self._dispatch(self.GET_ROUTES)

    def do_HEAD(self) -> None:
        self._dispatch(self.GET_ROUTES)

    def do_POST(self) -> None:
        self._dispatch(self.POST_ROUTES)

    def _dispatch(self, routes: Dict[str, str]) -> None:
        self._quiet = False
        path, query = self.split_target()
        if path.startswith(TEST_PREFIX):
            self._dispatch_test(path)
            return
        handler_name = routes.get(path)
        if handler_name is None:
            if path in PAGES or path in self.GET_ROUTES:
                self.send_problem(405, f"{self.command} is not allowed on {path}")
            else:
                self.send_problem(404, f"nothing is served at {path}")
            return
        getattr(self, handler_name)(query)

    def _dispatch_test(self, path: str) -> None:
        # Without the test switch these endpoints do not exist. With it they answer
        # only JSON POSTs: a web page elsewhere cannot send one without a preflight
        # that nothing here answers, so an image tag or a form cannot steer them.
        handler_name = self.TEST_ROUTES.get(path) if self.server.test_endpoints else None
        if handler_name is None:
            self.send_problem(404, f"nothing is served at {path}")
            return
        if self.command != "POST":
            self.send_problem(405, f"{path} answers POST requests only")
            return
        try:
            getattr(self, handler_name)(self.read_json())
        except BadRequest as problem:
            self.send_problem(400, str(problem))

    GET_ROUTES = {
        "/api/health": "get_health",
        "/api/projects": "get_projects",
        "/download/sample.txt": "get_download",
        "/download/broken.bin": "get_broken_download",
        "/download/truncated.bin": "get_broken_download",
        **{page: "get_page" for page in PAGES},
    }
    POST_ROUTES: Dict[str, str] = {}
    # Test-only, all POST with a JSON body.
    TEST_ROUTES = {
        "/__test/record": "test_record",
        "/__test/records": "test_records",
        "/__test/reset": "test_reset",
        "/__test/command": "test_command",
        "/__test/next-command": "test_next_command",
        "/__test/commands": "test_commands",
        "/__test/config": "test_config",
        "/__test/hook": "test_hook",
        "/__test/projects": "test_projects",
        "/__test/launch": "test_launch",
    }

    # --- the contract ---------------------------------------------------------

    def get_health(self, _query: Dict[str, list]) -> None:
        answer = health_answer(self.server.health_mode,
                               os.environ.get("MODARO_RELEASE_VERSION") or "0.0.0",
                               os.environ.get("MODARO_RELEASE_BUILD") or "0")
        if answer.delay_seconds:
            time.sleep(answer.delay_seconds)
        self.send_bytes(answer.status, answer.content_type, answer.body)

    def get_projects(self, _query: Dict[str, list]) -> None:
        steered = self.server.state.projects()
        if steered is None:
            self.send_json(DEFAULT_PROJECTS)
            return
        if steered["delay"]:
            time.sleep(steered["delay"])
        if "json" in steered:
            self.send_json(steered["json"], steered["status"])
        else:
            self.send_bytes(steered["status"], "application/json; charset=utf-8",
                            steered["text"].encode("utf-8"))

    def get_page(self, _query: Dict[str, list]) -> None:
        path, _ = self.split_target()
        file_name, content_type = PAGES[path]
        try:
            body = (WEB_FOLDER / file_name).read_bytes()
        except OSError as error:
            self.send_problem(500, f"the sample page file {file_name} cannot be read: {error}")
            return
        self.send_bytes(200, content_type, body)

    def get_download(self, _query: Dict[str, list]) -> None:
        self.send_bytes(200, "text/plain; charset=utf-8", SAMPLE_DOWNLOAD,
                        {"Content-Disposition": 'attachment; filename="sample.txt"'})

    def get_broken_download(self, _query: Dict[str, list]) -> None:
        # Test-only: an attachment that promises more than it sends, then resets the
        # connection (broken.bin) or closes it in good order (truncated.bin), so that
        # the download ends half-way.
        path, _ = self.split_target()
        if not self.server.test_endpoints:
            self.send_problem(404, f"nothing is served at {path}")
            return
        name = path.rsplit("/", 1)[1]
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Disposition", f'attachment; filename="{name}"')
        self.send_header("Content-Length", str(BROKEN_DOWNLOAD_PROMISED))
        self.send_header("Cache-Control", "no-store")
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(b"m" * BROKEN_DOWNLOAD_SENT)
            self.wfile.flush()
        self.close_connection = True
        if name == "truncated.bin":
            return
        # A reset rather than an orderly end: the client cannot take it for the end.
        self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        self.connection.close()

    # --- test-only ------------------------------------------------------------

    @staticmethod
    def _object(body: Any, example: str) -> Dict[str, Any]:
        if not isinstance(body, dict):
            raise BadRequest(f"expected a JSON object, e.g. {example}")
        return body

    def test_record(self, body: Any) -> None:
        self.send_json({"count": self.server.state.record(body)})

    def test_records(self, body: Any) -> None:
        since = self._object(body, '{"since": 0}').get("since", 0)
        if isinstance(since, bool) or not isinstance(since, int):
            raise BadRequest("since must be a whole number")
        self.send_json(self.server.state.records(since))

    def test_reset(self, body: Any) -> None:
        self._object(body, "{}")
        self.server.state.reset()
        self.send_json({"ok": True})

    def test_command(self, command: Any) -> None:
        if not isinstance(command, dict) or not command:
            raise BadRequest("a command is a non-empty JSON object, e.g. {\"post\": NAME}")
        target = command.get("target", DEFAULT_PAGE)
        if not isinstance(target, str) or not target:
            raise BadRequest("target must be a page name such as main or camera")
        self.send_json({"id": self.server.state.queue_command(command)})

    def test_next_command(self, body: Any) -> None:
        page = self._object(body, '{"page": "main"}').get("page", DEFAULT_PAGE)
        if not isinstance(page, str):
            raise BadRequest("page must be a page name such as main or camera")
        command = self.server.state.next_command(page)
        # Empty polls arrive five times a second; logging them would bury the log.
        self._quiet = command is None
        self.send_json({"command": command})

    def test_commands(self, body: Any) -> None:
        self._object(body, "{}")
        self.send_json(self.server.state.pending_commands())

    def test_config(self, body: Any) -> None:
        body = self._object(body, '{"hook": NAME, ...}, {"hooks": {NAME: {...}}} or {}')
        if "hooks" in body:
            if not isinstance(body["hooks"], dict):
                raise BadRequest("hooks must map hook names to entries")
            entries = {name: validated_hook_entry(name, entry)
                       for name, entry in body["hooks"].items()}
        elif body:
            entry = {key: value for key, value in body.items() if key != "hook"}
            entries = {body.get("hook"): validated_hook_entry(body.get("hook"), entry)}
        else:
            entries = {}
        for name, entry in entries.items():
            self.server.state.set_hook(name, entry)
        self.send_json({"hooks": self.server.state.hooks()})

    def test_hook(self, body: Any) -> None:
        if not isinstance(body, dict) or not isinstance(body.get("name"), str) or \
                not isinstance(body.get("args"), list):
            raise BadRequest("expected {\"name\": HOOK, \"args\": [...]}")
        self.send_json(self.server.state.hook_called(body["name"], body["args"]))

    def test_projects(self, body: Any) -> None:
        self.server.state.set_projects(validated_projects_answer(body))
        self.send_json({"ok": True})

    def test_launch(self, body: Any) -> None:
        self._object(body, "{}")
        self.send_json(launch_facts())
