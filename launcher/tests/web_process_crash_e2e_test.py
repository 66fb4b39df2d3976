"""A crashed web process through the real launcher window: the user is told, and the
workbench page comes back by itself.

The web process is found among the launcher's own descendants, never by name across
the machine. When run as root with unshare available, the test runs in its own
network namespace, so the workbench port it uses is its own."""

import os
import signal
import sys
import unittest

if __name__ == "__main__":
    from launcher_e2e import rerun_in_private_network
    rerun_in_private_network()

from launcher_e2e import LauncherTestCase, records, wait_until  # noqa: E402
from page_steering import run_in_page  # noqa: E402

NOTICE = "^页面意外停止"


def children_of(pid):
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as stat:
                parent = int(stat.read().rsplit(")", 1)[1].split()[1])
        except (OSError, IndexError, ValueError):
            continue
        if parent == pid:
            found.append(int(entry))
    return found


def web_processes_of(pid):
    """The engine's web processes below the launcher (the sandbox may sit between)."""
    found, pending = [], [pid]
    while pending:
        for child in children_of(pending.pop()):
            pending.append(child)
            try:
                program = os.readlink(f"/proc/{child}/exe")
            except OSError:
                continue
            if os.path.basename(program) == "WebKitWebProcess":
                found.append(child)
    return found


class WebProcessCrashEndToEnd(LauncherTestCase):

    def test_a_killed_web_process_is_reported_and_the_page_reloaded(self):
        self.service()
        run = self.launcher()
        wait_until(lambda: records("preferences"), 90,
                   lambda: "the workbench page to report its preferences; launcher log:\n" + run.log())
        window = wait_until(lambda: self.desk.find_windows("^衣境 "), 20, "the workbench window")[0]
        loads = len(records("loaded"))
        run_in_page("window.beforeTheCrash = true; return true;")

        crashed = wait_until(lambda: web_processes_of(run.proc.pid), 20,
                             "the launcher's web process")
        for pid in crashed:
            os.kill(pid, signal.SIGKILL)

        notice = wait_until(lambda: self.desk.find_windows(NOTICE), 30, "the notice")
        wait_until(lambda: len(records("loaded")) > loads, 60, "the page to load again")
        # A fresh document in a new process, and the bridge back with it.
        self.assertIsNone(run_in_page("return window.beforeTheCrash ?? null;"))
        wait_until(lambda: [p for p in web_processes_of(run.proc.pid) if p not in crashed], 20,
                   "a new web process")
        self.assertEqual(self.desk.find_windows("^衣境 "), [window])
        # The notice goes with its button; the launcher runs on.
        self.desk.run(["xdotool", "windowactivate", "--sync", notice[0]], timeout=10)
        self.desk.key("Return")
        wait_until(lambda: not self.desk.find_windows(NOTICE), 20, "the notice to close")
        self.assertIsNone(run.proc.poll())


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
