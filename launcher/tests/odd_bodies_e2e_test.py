"""Message bodies the page's JSON cannot carry as they are, through the real launcher
window and its bridge: each message is answered with its own error or read with the
odd part replaced, never dropped or taken for another.

When run as root with unshare available, the test runs in its own network namespace,
so the workbench port it uses is its own."""

import sys
import unittest

if __name__ == "__main__":
    from launcher_e2e import rerun_in_private_network
    rerun_in_private_network()

from launcher_e2e import LauncherTestCase, records, wait_until  # noqa: E402
from page_steering import run_in_page  # noqa: E402

# The answer of a message with a reply to a body, as the page sees it.
ANSWER = """
    try {
        return { value: await window.webkit.messageHandlers.%s.postMessage(%s) };
    } catch (error) {
        return { error: error.message };
    }"""
INVALID_PREFERENCE = "存储卡导入设置无效。"


class OddBodiesEndToEnd(LauncherTestCase):

    def test_odd_bodies_get_their_own_answers(self):
        self.service()
        run = self.launcher()
        wait_until(lambda: records("preferences"), 90,
                   lambda: "the workbench page to report its preferences; launcher log:\n" + run.log())
        wait_until(lambda: self.desk.find_windows("^衣境 "), 20, "the workbench window")
        for body in ("NaN", "Infinity", "undefined", "Symbol('x')", "() => true"):
            with self.subTest(body):
                self.assertEqual(run_in_page(ANSWER % ("modaroCameraCardPreference", body)),
                                 {"error": INVALID_PREFERENCE})
        self.assertEqual(run_in_page(ANSWER % ("modaroCameraCardPreference", "null")),
                         {"value": True}, "null still asks")
        self.assertEqual(
            run_in_page(ANSWER % ("modaroChooseProjectFolder", "{ purpose: 1, note: '\\ud800' }")),
            {"error": "请在衣境主窗口中选择文件夹。"})
        # A lone surrogate beside a valid preference: the switch to English happens.
        run_in_page("window.webkit.messageHandlers.modaroPreferencesChanged.postMessage("
                    "{ theme: 'dark', language: 'en', note: 'x\\ud800y' }); return true;")
        wait_until(lambda: self.desk.find_windows("^Modaro "), 30, "the English title")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
