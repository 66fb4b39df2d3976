"""Shared pieces of the launcher's end-to-end tests: the bundle under test, a
headless desktop, the sample workbench on the workbench port, and reading what the
launcher and the service did."""

import json
import os
import signal
import socket
import subprocess
import sys
import time
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools", "testkit"))

from headless import HeadlessDesktop, stop_process  # noqa: E402

BUNDLE = os.path.abspath(os.environ.get("MODARO_BUNDLE", os.path.join(HERE, "..", "..", "build", "Modaro")))
LAUNCHER = os.path.join(BUNDLE, "bin", "ModaroLauncher")
SERVICE_FOLDER = os.path.join(BUNDLE, "resources", "ModaroWorkbench")
WORKBENCH = "http://127.0.0.1:9786/"
ARTIFACTS = os.environ.get("MODARO_TEST_ARTIFACTS",
                           os.path.join(BUNDLE, "..", "test-artifacts", "launcher"))


def http_get(path, timeout=2.0):
    with urllib.request.urlopen(WORKBENCH + path, timeout=timeout) as answer:
        return answer.status, answer.read().decode()


def http_json(path, timeout=2.0, body=None):
    """A JSON answer. The sample's test-only endpoints answer only JSON POSTs."""
    if not path.startswith("__test/"):
        return json.loads(http_get(path, timeout)[1])
    request = urllib.request.Request(WORKBENCH + path, data=json.dumps(body or {}).encode(),
                                     headers={"Content-Type": "application/json"}, method="POST")
    with urllib.request.urlopen(request, timeout=timeout) as answer:
        return json.loads(answer.read().decode())


def port_open(port=9786):
    with socket.socket() as sock:
        sock.settimeout(0.2)
        return sock.connect_ex(("127.0.0.1", port)) == 0


def wait_for(predicate, timeout=30.0, interval=0.1):
    return HeadlessDesktop.wait_for(predicate, timeout, interval)


def page_loaded():
    try:
        records = http_json("__test/records")
    except OSError:
        return None
    return [r for r in records if r.get("event") == "loaded"] or None


def stop_workbench_service():
    """Stops whatever sample service answers on the workbench port (a launched one is
    left running by the launcher on purpose) and waits for the port to be free."""
    try:
        pid = http_json("__test/launch", timeout=1.0)["pid"]
        os.kill(pid, signal.SIGTERM)
    except (OSError, KeyError, ValueError):
        pass
    if not wait_for(lambda: not port_open(), timeout=10):
        raise RuntimeError("the workbench port 9786 stays busy")


class ServiceOnPort:
    """The sample workbench started by the test itself, as one left running earlier."""

    def __init__(self, desk, *flags):
        self.log_path = os.path.join(desk.home, "service.log")
        self._log = open(self.log_path, "w")
        self.proc = desk.spawn(["/usr/bin/python3", "-B", "-u",
                                os.path.join(SERVICE_FOLDER, "app.py"), "--port", "9786",
                                "--test-endpoints", *flags],
                               stdout=self._log, stderr=subprocess.STDOUT, cwd=SERVICE_FOLDER)
        if not wait_for(port_open, timeout=15):
            raise RuntimeError("the sample workbench did not start")

    def health_probes(self):
        with open(self.log_path) as log:
            return sum(1 for line in log if "GET /api/health" in line)

    def stop(self):
        stop_process(self.proc)
        self._log.close()
        wait_for(lambda: not port_open(), timeout=10)


class LauncherRun:
    """ModaroLauncher on a desktop, its stderr (the start-up log here) kept in a file."""

    def __init__(self, desk, *args, env=None):
        self.desk = desk
        self.stderr_path = os.path.join(desk.home, f"launcher-{time.monotonic_ns()}.err")
        self._stderr = open(self.stderr_path, "w")
        # A service the launcher starts serves the test-only endpoints too.
        env = {"MODARO_SAMPLE_TEST_ENDPOINTS": "1", **(env or {})}
        self.proc = desk.spawn([LAUNCHER, *args], env=env, stdout=subprocess.DEVNULL,
                               stderr=self._stderr)

    def log(self):
        with open(self.stderr_path) as err:
            return err.read()

    def log_lines(self):
        prefix = "ModaroLauncher[com.nimbra.Modaro:startup] "
        return [line[len(prefix):] for line in self.log().splitlines() if line.startswith(prefix)]

    def wait_exit(self, timeout=15):
        try:
            return self.proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            return None

    def close(self):
        stop_process(self.proc)
        self._stderr.close()


def write_preferences(desk, **values):
    folder = os.path.join(desk.home, ".config", "com.nimbra.Modaro")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "preferences.ini"), "w") as prefs:
        prefs.write("[Preferences]\n")
        for key, value in values.items():
            prefs.write(f"{key}={value}\n")


def colour_count(path):
    result = subprocess.run(["identify", "-format", "%k", path], capture_output=True, text=True)
    return int(result.stdout or 0)


def save_screenshot(desk, name, painted_colours=500, timeout=15):
    """Saves a screenshot for people to look at. "loaded" comes before the first paint,
    so wait until the screen shows more than the window's plain colours."""
    os.makedirs(ARTIFACTS, exist_ok=True)
    path = os.path.join(ARTIFACTS, name)
    wait_for(lambda: colour_count(desk.screenshot(path)) > painted_colours, timeout=timeout,
             interval=0.5)
    return path
