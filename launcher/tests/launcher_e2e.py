"""Shared pieces of the launcher's end-to-end tests: the bundle under test, a
headless desktop, the sample workbench on the workbench port, and reading what the
launcher and the service did."""

import configparser
import json
import os
import shutil
import subprocess
import sys
import time
import unittest
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools", "testkit"))

from headless import (HeadlessDesktop, colour_count, find_processes,  # noqa: E402,F401 (colour_count: for the tests)
                      stop_process, stop_processes_carrying)
from waiting import WaitTimeout, negative_window, wait_until, wait_until_gone  # noqa: E402,F401
from workbench_port import PORT_LOCK, WorkbenchPort, port_open  # noqa: E402,F401


def rerun_in_private_network():
    """Runs the calling test file again in new network and mount namespaces with loopback
    up, when it can (root and unshare): the workbench port is then the test's own. The X
    server's socket folder gets a private mount too: display numbers are chosen per network
    namespace, and the sandboxed web process reaches the display through the socket file,
    which must not be another session's. Whatever the test mounts stays inside, so nothing
    stays mounted on the machine if the run dies. Call it first, under __main__."""
    marker = "MODARO_E2E_PRIVATE_NETWORK"
    if os.environ.get(marker) or os.geteuid() != 0 or not shutil.which("unshare"):
        return
    env = dict(os.environ, **{marker: "1"})
    script = ("ip link set lo up && mkdir -p /tmp/.X11-unix && "
              "mount -t tmpfs -o mode=1777 tmpfs /tmp/.X11-unix && exec \"$0\" \"$@\"")
    argv = ["unshare", "--net", "--mount", "--propagation", "private", "--", "sh", "-c", script,
            sys.executable, *sys.argv]
    sys.exit(subprocess.call(argv, env=env))

BUNDLE = os.path.abspath(os.environ.get("MODARO_BUNDLE", os.path.join(HERE, "..", "..", "build", "Modaro")))
LAUNCHER = os.path.join(BUNDLE, "bin", "ModaroLauncher")
SERVICE_FOLDER = os.path.join(BUNDLE, "resources", "ModaroWorkbench")
TIMED_SERVICE = os.path.join(HERE, "timed_health_service.py")
WORKBENCH = "http://127.0.0.1:9786/"
ARTIFACTS = os.environ.get("MODARO_TEST_ARTIFACTS",
                           os.path.join(BUNDLE, "..", "test-artifacts", "launcher"))


def http_get(path, timeout=2.0):
    with urllib.request.urlopen(WORKBENCH + path, timeout=timeout) as answer:
        return answer.status, answer.read().decode()


def http_json(path, timeout=2.0):
    """A JSON answer. The sample's test-only endpoints answer only JSON POSTs."""
    if path.startswith("__test/"):
        return post_json(path, {}, timeout)
    return json.loads(http_get(path, timeout)[1])


def page_loaded():
    return records("loaded") or None


def post_json(path, value=None, timeout=2.0):
    """A test-only endpoint of the sample: a JSON POST ({} when nothing else is needed)."""
    if value is None:
        value = {}
    request = urllib.request.Request(WORKBENCH + path, data=json.dumps(value).encode(),
                                     headers={"Content-Type": "application/json"})
    with urllib.request.urlopen(request, timeout=timeout) as answer:
        return json.loads(answer.read().decode())


def records(event=None):
    """The sample page's records (of one event), or None while the service is not up."""
    try:
        found = post_json("__test/records")
    except OSError:
        return None
    return [r for r in found if event is None or r.get("event") == event]


def activate(desk, window):
    """Makes the window the active one through the window manager, and waits for it."""
    desk.run(["xdotool", "windowactivate", "--sync", window], timeout=10, check=True)


def stop_session_processes(desk):
    """Stops what the test started indirectly: launchers opened through the desktop and
    services a launcher left running on purpose. They are found by the desktop's
    private home in their environment, so nothing of another session is touched."""
    stop_processes_carrying("HOME=" + desk.home, ("ModaroLauncher", "python3"),
                            spare={proc.pid for proc in desk._owned})


class ServiceOnPort:
    """The sample workbench started by the test itself, as one left running earlier."""

    def __init__(self, desk, *flags, entry=None):
        self.log_path = os.path.join(desk.home, "service.log")
        self._log = open(self.log_path, "w")
        self.proc = desk.spawn(["/usr/bin/python3", "-B", "-u",
                                entry or os.path.join(SERVICE_FOLDER, "app.py"), "--port", "9786",
                                "--test-endpoints", *flags],
                               stdout=self._log, stderr=subprocess.STDOUT, cwd=SERVICE_FOLDER)
        wait_until(port_open, 15, "the sample workbench to listen on port 9786")

    def health_probes(self):
        with open(self.log_path) as log:
            return sum(1 for line in log if "GET /api/health" in line)

    def probe_arrivals(self):
        """Monotonic arrival times, when started with timed_health_service.py."""
        with open(self.log_path) as log:
            return [float(line.split()[2]) for line in log if line.startswith("probe arrived ")]

    def stop(self):
        stop_process(self.proc)
        self._log.close()
        wait_until_gone(port_open, 10, "the sample workbench to free port 9786")


def open_workbench(desk, records_of, event="loaded", env=None):
    """Starts the launcher on a test's desktop and waits until the workbench page has
    reported `event` and its window is shown; gives the run and the window's id."""
    run = LauncherRun(desk, env=env)
    wait_until(lambda: records_of(event), 60,
               lambda: f"the workbench page to report {event!r}; launcher log:\n" + run.log())
    window = wait_until(lambda: desk.find_windows("^衣境 "), 20, "the workbench window")[0]
    return run, window


class LauncherRun:
    """ModaroLauncher on a desktop, its stderr (the start-up log here) kept in a file."""

    def __init__(self, desk, *args, env=None, program=None):
        self.desk = desk
        self.stderr_path = os.path.join(desk.home, f"launcher-{time.monotonic_ns()}.err")
        self._stderr = open(self.stderr_path, "w")
        # A service the launcher starts serves the test-only endpoints too.
        env = {"MODARO_SAMPLE_TEST_ENDPOINTS": "1", **(env or {})}
        self.proc = desk.spawn([program or LAUNCHER, *args], env=env,
                               stdout=subprocess.DEVNULL, stderr=self._stderr)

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


# The key under which the workbench window's frame is kept.
WORKBENCH_FRAME_KEY = "Window Frame Nimbra Modaro Assistant standard"


def preferences_path(desk):
    return os.path.join(desk.home, ".config", "com.nimbra.Modaro", "preferences.ini")


def write_preferences(desk, **values):
    os.makedirs(os.path.dirname(preferences_path(desk)), exist_ok=True)
    with open(preferences_path(desk), "w") as prefs:
        prefs.write("[Preferences]\n")
        for key, value in values.items():
            prefs.write(f"{key}={value}\n")


def save_screenshot(desk, name, painted_colours=500, timeout=15):
    """Saves a screenshot for people to look at. "loaded" comes before the first paint,
    so wait until the screen shows more than the window's plain colours."""
    os.makedirs(ARTIFACTS, exist_ok=True)
    return desk.screenshot_when_painted(os.path.join(ARTIFACTS, name), painted_colours, timeout)


class LauncherTestCase(unittest.TestCase):
    """One headless desktop with a window manager per test, the workbench port held,
    and everything the test started stopped afterwards."""

    def setUp(self):
        self.port = WorkbenchPort().__enter__()
        self.addCleanup(self.port.__exit__)
        # The sample serves its test-only endpoints only when asked, also when the
        # launcher starts it (its environment passes through).
        self.desk = HeadlessDesktop(window_manager=True,
                                    extra_env={"MODARO_SAMPLE_TEST_ENDPOINTS": "1"}).__enter__()
        self.addCleanup(self.desk.__exit__, None, None, None)
        self.addCleanup(lambda: wait_until_gone(port_open, 30, "the workbench port to be free"))
        self.addCleanup(stop_session_processes, self.desk)

    def launcher(self, *args, env=None, program=None):
        run = LauncherRun(self.desk, *args, env=env, program=program)
        self.addCleanup(run.close)
        return run

    def service(self, *flags, **kwargs):
        service = ServiceOnPort(self.desk, *flags, **kwargs)
        self.addCleanup(service.stop)
        return service

    def saved_frame(self):
        """The workbench window's frame as the launcher saved it, if it did."""
        parser = configparser.RawConfigParser(strict=False)
        parser.optionxform = str
        parser.read(preferences_path(self.desk), encoding="utf-8")
        return parser.get("Preferences", WORKBENCH_FRAME_KEY, fallback=None)

    def resize_window(self, window, width, height):
        """Resizes the window as the user would, and waits until the window has it."""
        self.desk.run(["xdotool", "windowsize", window, str(width), str(height)], timeout=10,
                      check=True)
        wait_until(lambda: (self.desk.window_geometry(window).get("WIDTH"),
                            self.desk.window_geometry(window).get("HEIGHT")) == (width, height),
                   20, f"the window to become {width} x {height}")

    def move_window(self, window, x, y):
        """Moves the window as the user would drag it, and waits until it is there. The
        window manager puts the frame's corner at (x, y), so the window's own corner lands
        a title bar's height or a border's width from it."""
        self.desk.run(["xdotool", "windowmove", window, str(x), str(y)], timeout=10, check=True)

        def landed():
            geometry = self.desk.window_geometry(window)
            return (abs(geometry.get("X", -999) - x) <= 40 and
                    abs(geometry.get("Y", -999) - y) <= 40 and geometry)
        return wait_until(landed, 20, f"the window to move to {x}, {y}")
