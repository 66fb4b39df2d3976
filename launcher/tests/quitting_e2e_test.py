"""Quitting and closing through the real launcher window: a close question the page
never answers keeps the window, and every way of quitting keeps the window's size.

Close requests come as the window manager sends them for the close button (the
window_closer helper). When run as root with unshare available, the test runs in its
own network namespace, so the workbench port it uses is its own."""

import os
import signal
import sys
import unittest

if __name__ == "__main__":
    from launcher_e2e import rerun_in_private_network
    rerun_in_private_network()

from launcher_e2e import LauncherTestCase, post_json, records, wait_until  # noqa: E402
from page_steering import hook_calls, run_in_page  # noqa: E402

WINDOW_CLOSER = sys.argv[1] if len(sys.argv) > 1 else os.environ.get("MODARO_WINDOW_CLOSER", "")
PREPARE = "modaroPrepareToClose"
# A question that never settles: nothing but the engine holds the promise, and the
# registry tells the test when it has been collected.
NEVER_SETTLING_HOOK = """
    window.collectedQuestions = 0;
    const registry = new FinalizationRegistry(() => { window.collectedQuestions += 1; });
    window.modaroSample.defineHook('modaroPrepareToClose', () => {
        const question = new Promise(() => {});
        registry.register(question, 0);
        return question;
    });
    return typeof window.modaroPrepareToClose;"""
# Garbage enough for the engine to collect, then the count of collected questions.
COLLECTED = """
    let garbage = [];
    for (let i = 0; i < 200; i += 1) { garbage.push(new Array(10000).fill(i)); }
    garbage = null;
    return window.collectedQuestions;"""


class QuittingEndToEnd(LauncherTestCase):

    def setUp(self):
        if not WINDOW_CLOSER:
            self.fail("the window_closer helper is needed: pass its path as the first argument")
        super().setUp()

    def open_workbench(self):
        post_json("__test/reset")  # records of an earlier launcher must not count
        run = self.launcher()
        wait_until(lambda: records("preferences"), 90,
                   lambda: "the workbench page to report its preferences; launcher log:\n" + run.log())
        window = wait_until(lambda: self.desk.find_windows("^衣境 "), 20, "the workbench window")[0]
        return run, window

    def close_request(self, window):
        self.desk.run([WINDOW_CLOSER, window, "1"], timeout=10, check=True)

    def test_a_close_question_never_answered_keeps_the_window(self):
        self.service()
        run, window = self.open_workbench()
        self.assertEqual(run_in_page(NEVER_SETTLING_HOOK), "function")
        self.close_request(window)
        wait_until(lambda: len(hook_calls(PREPARE)) >= 1, 20, "the page to be asked")
        # The engine collects the unanswered question and reports it as an error.
        wait_until(lambda: run_in_page(COLLECTED) >= 1, 120, "the question to be collected",
                   interval=0.5)
        # A second request asks again only once the first question has ended: by then
        # the window would have gone, had the collected call counted as an answer.
        self.close_request(window)
        wait_until(lambda: len(hook_calls(PREPARE)) >= 2, 60,
                   lambda: f"a second question; asked {len(hook_calls(PREPARE))} times")
        self.assertEqual(self.desk.find_windows("^衣境 "), [window])
        self.assertIsNone(run.proc.poll(), "the launcher ended")
        # Once that question is collected too, a page that answers again is heard as
        # before: the next request asks, and true closes.
        wait_until(lambda: run_in_page(COLLECTED) >= 2, 120, "the second question to be collected",
                   interval=0.5)
        run_in_page("window.modaroSample.defineHook('modaroPrepareToClose', () => true);"
                    "return true;")

        def asked_again():
            if run.proc.poll() is None and len(hook_calls(PREPARE)) < 3:
                self.close_request(window)
            return len(hook_calls(PREPARE)) >= 3
        wait_until(asked_again, 60, "a third question", interval=2)
        self.assertEqual(run.wait_exit(60), 0)

    def test_b_every_way_of_quitting_saves_the_size(self):
        self.service()
        ways = {
            "Ctrl+Q": lambda run, window: self.desk.key("ctrl+q"),
            "the Quit action": lambda run, window: self.desk.run(
                ["gdbus", "call", "--session", "--dest", "com.nimbra.Modaro", "--object-path",
                 "/com/nimbra/Modaro", "--method", "org.gtk.Actions.Activate", "quit", "[]", "{}"],
                timeout=20, check=True, capture_output=True),
            "the close button": lambda run, window: self.close_request(window),
            "the session's end (SIGTERM)": lambda run, window: run.proc.send_signal(signal.SIGTERM),
        }
        for index, (way, quit_) in enumerate(ways.items()):
            with self.subTest(way):
                run, window = self.open_workbench()
                post_json("__test/config", {"hook": PREPARE, "result": True})
                # Each way's size lies beyond the tolerance below from the last way's, so
                # a way that saves nothing cannot pass on the size saved before it.
                width, height = 900 + 120 * index, 640 + 80 * index
                self.resize_window(window, width, height)
                self.desk.run(["xdotool", "windowactivate", "--sync", window], timeout=10)
                quit_(run, window)
                self.assertEqual(run.wait_exit(60), 0, f"{way} did not end the launcher")
                saved = self.saved_frame()
                self.assertIsNotNone(saved, f"{way}: no size saved")
                saved_width, saved_height = (int(v) for v in saved.split()[:2])
                # The saved size is the content's: the window's own size, give or take
                # the window manager's frame.
                self.assertLessEqual(abs(saved_width - width), 40, f"{way}: saved {saved}")
                self.assertLessEqual(abs(saved_height - height), 60, f"{way}: saved {saved}")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
