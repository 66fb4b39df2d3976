"""The end of the desktop session through the real launcher: with a session manager
on the test's own session bus (a fake one that records every call), the launcher
registers, and a logout's QueryEndSession asks the page as Quit does. While the page
has not agreed the logout is held up (an inhibitor); a page that keeps its work keeps
the launcher running, one that agrees lets the logout go and quits; the window's
size is saved either way.

When run as root with unshare available, the test runs in its own network
namespace, so the workbench port it uses is its own."""

import json
import os
import subprocess
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))

if __name__ == "__main__":
    from launcher_e2e import rerun_in_private_network
    rerun_in_private_network()

from launcher_e2e import LauncherTestCase, post_json, records, wait_until  # noqa: E402
from page_steering import hook_calls, run_in_page  # noqa: E402

PREPARE = "modaroPrepareToClose"
LOGOUT = 1  # GTK_APPLICATION_INHIBIT_LOGOUT


class SessionEndEndToEnd(LauncherTestCase):

    def setUp(self):
        super().setUp()
        self.calls_path = os.path.join(self.desk.home, "session-manager.jsonl")
        self.manager = self.desk.spawn(["/usr/bin/python3", os.path.join(HERE, "fake_session_manager.py"),
                                        self.calls_path], stdin=subprocess.PIPE,
                                       stdout=subprocess.PIPE, text=True)
        self.addCleanup(self.manager.stdin.close)
        if self.manager.stdout.readline().strip() != "ready":
            self.fail("the fake session manager did not start")

    def calls(self, name=None):
        try:
            with open(self.calls_path) as log:
                found = [json.loads(line) for line in log if line.strip()]
        except FileNotFoundError:
            return []
        return [c for c in found if name is None or c["call"] == name]

    def query_end(self):
        sent = len(self.calls("QueryEndSession sent"))
        self.manager.stdin.write("query\n")
        self.manager.stdin.flush()
        wait_until(lambda: len(self.calls("QueryEndSession sent")) > sent, 20,
                   "the session manager to send QueryEndSession")

    def saved_size(self):
        saved = self.saved_frame()
        return tuple(int(v) for v in saved.split()[:2]) if saved else None

    def resize(self, window, width, height):
        self.resize_window(window, width, height)
        # The launcher has taken the new size once its page is laid out at that width.
        wait_until(lambda: abs(run_in_page("return innerWidth") - width) <= 40, 20,
                   "the page to be laid out at the new width")

    def saved_near(self, width, height):
        """The saved size once it is the window's, give or take the frame (the saved
        size is the content's)."""
        saved = self.saved_size()
        near = saved and abs(saved[0] - width) <= 40 and abs(saved[1] - height) <= 60
        return saved if near else None

    def test_a_logout_asks_the_page_and_holds_while_it_keeps_its_work(self):
        self.service()
        post_json("__test/reset")
        run = self.launcher()
        wait_until(lambda: records("preferences"), 90,
                   lambda: "the workbench page to report its preferences; launcher log:\n" + run.log())
        window = wait_until(lambda: self.desk.find_windows("^衣境 "), 20, "the workbench window")[0]
        registered = self.calls("RegisterClient")
        # The accessibility bus launcher registers too, when a session manager is there.
        self.assertIn("com.nimbra.Modaro", [c["args"][0] for c in registered])

        # The page keeps its work: the launcher stays, the logout stays held up.
        post_json("__test/config", {"hook": PREPARE, "result": False})
        self.resize(window, 940, 660)
        self.query_end()
        wait_until(lambda: len(hook_calls(PREPARE)) >= 1, 30, "the page to be asked")
        inhibits = wait_until(lambda: self.calls("Inhibit"), 20, "an inhibitor")
        self.assertEqual(len(inhibits), 1)
        self.assertTrue(inhibits[0]["args"][3] & LOGOUT, inhibits[0])
        self.assertTrue(inhibits[0]["args"][2], "the inhibitor gives no reason")
        wait_until(lambda: self.saved_near(940, 660), 20,
                   lambda: f"the size 940 x 660 to be saved; saved {self.saved_size()}")
        # The question has been answered once the page recorded it; the launcher runs on.
        self.assertIsNone(run.proc.poll(), "the launcher ended though the page kept its work")
        self.assertEqual(self.calls("Uninhibit"), [])
        self.assertEqual(self.desk.find_windows("^衣境 "), [window])

        # The next logout finds the page agreeing: the logout goes on, the launcher quits.
        post_json("__test/config", {"hook": PREPARE, "result": True})
        self.resize(window, 980, 700)
        self.query_end()
        self.assertEqual(run.wait_exit(60), 0, "the launcher did not quit for the logout")
        self.assertEqual(len(hook_calls(PREPARE)), 2)
        self.assertEqual(len(self.calls("Inhibit")), 1, "a second inhibitor was taken")
        self.assertEqual([c["args"][0] for c in self.calls("Uninhibit")],
                         [inhibits[0]["cookie"]])
        self.assertTrue(self.saved_near(980, 700), f"saved {self.saved_size()}")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
