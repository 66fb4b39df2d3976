"""A headless desktop for end-to-end tests: Xvfb, a private session bus, an optional
window manager, and a private home with its own XDG folders.

Use it from tests run by the Debian interpreter (/usr/bin/python3):

    with HeadlessDesktop() as desk:
        proc = desk.spawn([launcher])
        wait_until(lambda: desk.find_windows("Modaro"), 30, "the Modaro window")
        desk.screenshot("/tmp/shot.png")
"""

import os
import shutil
import signal
import subprocess
import tempfile
from waiting import wait_until


class HeadlessDesktop:
    def __init__(self, width=1920, height=1080, window_manager=False, private_home=True,
                 extra_env=None):
        self.width = width
        self.height = height
        self.window_manager = window_manager
        self.private_home = private_home
        self.extra_env = dict(extra_env or {})
        self.display = None
        self.env = None
        self.home = None
        self._owned = []  # processes we started and must stop, newest last
        self._tmp = None
        self._window_manager = None

    # -- lifecycle ---------------------------------------------------------
    def __enter__(self):
        try:
            self._tmp = tempfile.mkdtemp(prefix="modaro-desk-")
            self.display = self._start_xvfb()
            env = dict(os.environ)
            env.pop("WAYLAND_DISPLAY", None)
            env["DISPLAY"] = self.display
            env["GDK_BACKEND"] = "x11"
            env["NO_AT_BRIDGE"] = "1"
            env["GTK_A11Y"] = "none"
            # The GL shader cache is written by web processes that can outlive their
            # launcher by a moment, into a home that is being removed.
            env["MESA_SHADER_CACHE_DISABLE"] = "true"
            if self.private_home:
                self.home = os.path.join(self._tmp, "home")
                for sub in (".config", ".local/share", ".local/state", ".cache", "runtime"):
                    os.makedirs(os.path.join(self.home, sub), exist_ok=True)
                os.chmod(os.path.join(self.home, "runtime"), 0o700)
                env["HOME"] = self.home
                env["XDG_CONFIG_HOME"] = os.path.join(self.home, ".config")
                env["XDG_DATA_HOME"] = os.path.join(self.home, ".local/share")
                env["XDG_STATE_HOME"] = os.path.join(self.home, ".local/state")
                env["XDG_CACHE_HOME"] = os.path.join(self.home, ".cache")
                env["XDG_RUNTIME_DIR"] = os.path.join(self.home, "runtime")
            env.update(self.extra_env)
            self.env = env
            env["DBUS_SESSION_BUS_ADDRESS"] = self._start_session_bus()
            if self.window_manager:
                self._start_window_manager()
        except BaseException:
            self.__exit__(None, None, None)
            raise
        return self

    def __exit__(self, *exc):
        for proc in reversed(self._owned):
            stop_process(proc)
        self._owned.clear()
        if self._tmp:
            # A helper of a stopped program can still be writing into the home for a
            # moment: remove until nothing of the desktop is left.
            def removed():
                shutil.rmtree(self._tmp, ignore_errors=True)
                return not os.path.exists(self._tmp)
            wait_until(removed, 15, f"the desktop's folder {self._tmp} to be removed")
        return False

    def _own(self, proc):
        self._owned.append(proc)
        return proc

    def _start_xvfb(self):
        read_fd, write_fd = os.pipe()
        proc = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_fd), "-screen", "0",
             f"{self.width}x{self.height}x24", "-nolisten", "tcp", "+extension", "RANDR"],
            pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_fd)
        self._own(proc)
        number = b""
        with os.fdopen(read_fd, "rb") as pipe:
            while not number.endswith(b"\n"):
                chunk = pipe.read(1)
                if not chunk:
                    raise RuntimeError("Xvfb did not start (is the xvfb package installed?)")
                number += chunk
        return ":" + number.decode().strip()

    def _start_session_bus(self):
        proc = subprocess.Popen(
            ["dbus-daemon", "--session", "--nofork", "--print-address=1"],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=self.env)
        self._own(proc)
        address = proc.stdout.readline().decode().strip()
        if not address:
            raise RuntimeError("dbus-daemon did not start (is the dbus package installed?)")
        return address

    # -- helpers for tests -------------------------------------------------
    def spawn(self, argv, env=None, **kwargs):
        """Starts a program on this desktop; it is stopped when the desktop closes."""
        full_env = dict(self.env)
        full_env.update(env or {})
        return self._own(subprocess.Popen(argv, env=full_env, **kwargs))

    def run(self, argv, env=None, timeout=60, **kwargs):
        full_env = dict(self.env)
        full_env.update(env or {})
        return subprocess.run(argv, env=full_env, timeout=timeout, **kwargs)

    def find_windows(self, name):
        """Ids of the visible windows whose title contains name (a regular expression)."""
        result = self.run(["xdotool", "search", "--onlyvisible", "--name", name],
                          capture_output=True, text=True, timeout=10)
        return [line for line in result.stdout.split() if line.strip()]

    def window_geometry(self, window_id):
        result = self.run(["xdotool", "getwindowgeometry", "--shell", window_id],
                          capture_output=True, text=True, timeout=10)
        values = dict(line.split("=", 1) for line in result.stdout.split() if "=" in line)
        return {k: int(v) for k, v in values.items() if v.lstrip("-").isdigit()}

    def key(self, *keys, window=None):
        argv = ["xdotool", "key"]
        if window:
            argv += ["--window", window]
        self.run(argv + list(keys), timeout=10, check=True)

    def type_text(self, text):
        self.run(["xdotool", "type", "--delay", "20", text], timeout=60, check=True)

    def screenshot(self, path):
        self.run(["import", "-window", "root", path], timeout=30, check=True)
        return path

    def screenshot_when_painted(self, path, painted_colours=500, timeout=15):
        """A screenshot taken once the screen shows more than plain window colours: a
        page reports that it loaded before its first paint."""
        return wait_until(lambda: colour_count(self.screenshot(path)) > painted_colours and path,
                          timeout, f"the screen to show more than {painted_colours} colours",
                          interval=0.5)

    def _start_window_manager(self, attempts=3):
        """Starts openbox and waits until it runs. Now and then, on a busy machine, openbox
        cannot open the display the X server has just announced ("Failed to open the
        display"); it ends at once, and a new one started on the same server gets it."""
        for attempt in range(1, attempts + 1):
            with open(os.path.join(self._tmp, "openbox.log"), "wb") as log:
                self._window_manager = self._own(subprocess.Popen(
                    ["openbox"], env=self.env, stdout=subprocess.DEVNULL, stderr=log))
            if self.wait_for_window_manager() != "ended" or attempt == attempts:
                break
        if self._window_manager.poll() is not None:
            raise RuntimeError(f"openbox ended with status {self._window_manager.returncode} "
                               f"{attempts} times; last it said: {self._openbox_messages()}")

    def wait_for_window_manager(self, timeout=60):
        """Waits until the window manager runs: it names its check window on the root
        window (_NET_SUPPORTING_WM_CHECK). Gives "ended" at once if it ended instead."""
        def announced():
            if self._window_manager.poll() is not None:
                return "ended"
            shown = self.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"],
                             capture_output=True, text=True, timeout=10).stdout
            return "window id" in shown and shown
        return wait_until(announced, timeout, "the window manager's check window")

    def _openbox_messages(self):
        """What openbox said: its stderr, and the log it keeps in the cache folder, where
        it writes the reason it would not start."""
        cache = self.env.get("XDG_CACHE_HOME") or os.path.join(self.env.get("HOME", "/"), ".cache")
        said = []
        for path in (os.path.join(self._tmp, "openbox.log"), os.path.join(cache, "openbox", "openbox.log")):
            try:
                with open(path, errors="replace") as log:
                    said.append(log.read().strip())
            except OSError:
                pass
        return " | ".join(text for text in said if text)


def stop_processes_carrying(environment_entry, programs, spare=()):
    """Stops the processes a session started indirectly (a service a launcher left
    running on purpose, a program opened through the desktop): those of `programs`
    whose environment holds `environment_entry`, except the ids in `spare`. SIGTERM
    first, SIGKILL for what is still there after 10 s. Gives the ids it stopped."""
    found = [pid for program in programs for pid in find_processes(program, environment_entry)
             if pid not in spare and pid != os.getpid()]
    for pid in found:
        try:
            os.kill(pid, signal.SIGTERM)
        except ProcessLookupError:
            pass

    def ended():
        return not any(os.path.exists(f"/proc/{pid}") and not zombie(pid) for pid in found)
    try:
        wait_until(ended, 10, "the session's leftover processes to end")
    except AssertionError:
        for pid in found:
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
    return found


def zombie(pid):
    try:
        with open(f"/proc/{pid}/stat") as stat:
            return stat.read().rsplit(")", 1)[1].split()[0] == "Z"
    except OSError:
        return True


def stop_process(proc, grace=3.0):
    if proc.poll() is not None:
        return
    proc.send_signal(signal.SIGTERM)
    try:
        proc.wait(timeout=grace)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()


def colour_count(path):
    """How many distinct colours an image holds."""
    result = subprocess.run(["identify", "-format", "%k", path], capture_output=True, text=True)
    return int(result.stdout or 0)


def free_tcp_port():
    import socket
    with socket.socket() as sock:
        sock.bind(("127.0.0.1", 0))
        return sock.getsockname()[1]


def find_processes(program, environment_entry):
    """Ids of the running processes whose program name ends with `program` and whose
    environment holds `environment_entry` ("DISPLAY=:99"): the helpers a test's own
    session left behind, not those of other sessions on the machine."""
    wanted_program = program.encode()
    wanted_entry = environment_entry.encode()
    pids = []
    for entry in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{entry}/cmdline", "rb") as f:
                argv = f.read().split(b"\0")
            with open(f"/proc/{entry}/environ", "rb") as f:
                env = f.read().split(b"\0")
        except OSError:
            continue
        if argv and argv[0].endswith(wanted_program) and wanted_entry in env:
            pids.append(int(entry))
    return pids
