"""The sample workbench page: its scripts parse, it defines every page hook the
launcher calls, and in a real WebKitGTK web view its hooks answer as steered
and its command queue reaches the native message handlers."""

import json
import os
import queue
import re
import shutil
import subprocess
import sys
import threading
import time
import unittest
from pathlib import Path

sys.dont_write_bytecode = True  # keep the source folder clean of __pycache__

from workbench_process import Workbench, wait_until, workbench_folder

HERE = Path(__file__).resolve().parent
WEB = workbench_folder() / "web"

PAGE_HOOKS = ["modaroNativeProjectAction", "modaroShowShortcuts", "modaroShowAppPreferences",
              "modaroCheckForUpdates", "modaroShowFirstUse", "modaroShowToolbox",
              "modaroHistoryCommand", "modaroPhotoClipboard", "modaroSelectAll",
              "modaroCanImportCard", "modaroSetSystemAppearance", "modaroImportLocalSelection",
              "modaroPrepareToClose"]


class PageSources(unittest.TestCase):
    def test_every_page_script_parses(self):
        node = shutil.which("node")
        if node is None:
            self.skipTest("node is not installed; the WebKit run below still loads the scripts")
        scripts = sorted(WEB.glob("*.js"))
        self.assertGreaterEqual(len(scripts), 2)
        for script in scripts:
            with self.subTest(script=script.name):
                checked = subprocess.run([node, "--check", str(script)], capture_output=True,
                                         text=True, timeout=30)
                self.assertEqual(checked.returncode, 0, checked.stderr)

    def test_pages_hold_no_inline_or_external_scripts(self):
        for page in ("index.html", "camera.html"):
            html = (WEB / page).read_text(encoding="utf-8")
            with self.subTest(page=page):
                self.assertNotRegex(html, r"<script(?![^>]*\bsrc=)[^>]*>")
                for reference in re.findall(r'(?:src|href)="([^"]*)"', html):
                    self.assertTrue(reference.startswith("/") and not reference.startswith("//"),
                                    reference)

    def test_workbench_page_defines_every_hook_the_launcher_calls(self):
        source = (WEB / "workbench.js").read_text(encoding="utf-8")
        defined = set(re.findall(r'defineHook\("(modaro\w+)"', source))
        self.assertEqual(set(PAGE_HOOKS) - defined, set())


def webkit_missing():
    if not os.path.exists("/usr/bin/Xvfb"):
        return "Xvfb is not installed"
    found = subprocess.run(["/usr/bin/python3", "-c",
                            "import gi; gi.require_version('WebKit', '6.0'); "
                            "gi.require_version('Gtk', '4.0')"], capture_output=True)
    return "WebKitGTK 6.0 bindings are not installed" if found.returncode else None


@unittest.skipIf(webkit_missing(), webkit_missing())
class PageInWebKit(unittest.TestCase):
    def setUp(self):
        sys.path.insert(0, str(HERE.parent.parent / "tools" / "testkit"))
        from headless import HeadlessDesktop

        self.service = Workbench(args=["--test-endpoints"])
        self.service.__enter__()
        self.addCleanup(self.service.__exit__, None, None, None)
        self.service.wait_until_listening()
        self.desk = HeadlessDesktop()
        self.desk.__enter__()
        self.addCleanup(self.desk.__exit__, None, None, None)

    def start_driver(self):
        driver = self.desk.spawn(["/usr/bin/python3", str(HERE / "webkit_page_driver.py"),
                                  f"http://127.0.0.1:{self.service.port}/"],
                                 stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        # Run in reverse: closing its input ends the driver, then its output is drained.
        self.addCleanup(driver.stdout.close)
        self.addCleanup(driver.wait, 10)
        self.addCleanup(driver.stdin.close)
        lines = queue.Queue()
        threading.Thread(target=lambda: [lines.put(json.loads(line)) for line in driver.stdout],
                         daemon=True).start()
        return lines

    def read_until(self, lines, step, timeout=30.0):
        seen = {}
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            try:
                line = lines.get(timeout=0.2)
            except queue.Empty:
                continue
            seen.setdefault(line["step"], []).append(line)
            if line["step"] == step:
                return seen
        self.fail(f"the page driver did not reach {step}; saw {seen}")

    def wait_for_records(self, predicate, timeout=15.0):
        def matching():
            records = self.service.test_call("/__test/records").json()
            return records if predicate(records) else None
        return wait_until(matching, timeout, "the page's records to match")

    def test_hooks_answer_as_steered_and_commands_reach_the_native_side(self):
        self.service.post("/__test/config", {"hook": "modaroPrepareToClose", "result": False})
        self.service.post("/__test/config", {"hook": "modaroCanImportCard", "result": True})
        self.service.post("/__test/config", {"hook": "modaroImportLocalSelection",
                                             "throw": "card import busy", "async": True,
                                             "delay_ms": 100})
        lines = self.start_driver()
        seen = self.read_until(lines, "done")

        def value(step):
            return seen[step][0].get("value", seen[step][0])

        self.assertIs(value("can-import-card"), True)
        self.assertIs(value("history-undo"), True)
        self.assertIs(value("history-bogus"), False)
        self.assertIs(value("project-recent"), True)
        self.assertIs(value("shortcuts"), True)
        self.assertEqual(value("system-appearance-now"), "dark")
        self.assertIs(value("prepare-to-close"), False)
        self.assertIn("card import busy", seen["import-card"][0]["error"])
        # The page reported its default preferences on load.
        self.assertIn({"step": "message", "name": "modaroPreferencesChanged",
                       "body": {"theme": "dark", "language": "zh-CN"}}, seen["message"])

        records = self.service.test_call("/__test/records").json()
        loaded = [r for r in records if r.get("event") == "loaded"]
        self.assertEqual(len(loaded), 1)
        self.assertEqual(loaded[0]["href"], f"http://127.0.0.1:{self.service.port}/")
        self.assertIn("AppleWebKit", loaded[0]["ua"])
        hooks = [(r["name"], r["args"]) for r in records if r.get("event") == "hook"]
        self.assertIn(("modaroNativeProjectAction", ["recent", "p\"q\\r"]), hooks)
        self.assertIn(("modaroHistoryCommand", ["bogus"]), hooks)
        self.assertIn(("modaroImportLocalSelection", [["/media/CARD/DCIM/100/a.jpg"], "look",
                                                      False]), hooks)
        self.assertIn(("modaroPrepareToClose", []), hooks)

        commands = [{"post": "modaroCameraCardPreference", "body": False},
                    {"post": "modaroCameraCardPreference", "body": "false"},
                    {"post": "modaroShareProject", "body": {"path": "/tmp"}},
                    {"set-preferences": {"theme": "system", "language": "en"}}]
        ids = [self.service.post("/__test/command", c).json()["id"] for c in commands]
        records = self.wait_for_records(
            lambda rs: {r.get("command") for r in rs} >= set(ids))
        outcome = {r["command"]: r for r in records if r.get("command") in ids}
        self.assertEqual(outcome[ids[0]], {"event": "reply", "name": "modaroCameraCardPreference",
                                           "value": False, "command": ids[0]})
        self.assertEqual(outcome[ids[1]]["event"], "rejected")
        self.assertIn("Invalid camera card import preference.", outcome[ids[1]]["error"])
        self.assertEqual(outcome[ids[2]]["event"], "post-threw")
        self.assertEqual(outcome[ids[3]], {"event": "preferences", "theme": "system",
                                           "language": "en", "posted": True, "command": ids[3]})
        seen = self.read_until_message(lines, {"theme": "system", "language": "en"})
        self.assertTrue(seen)

    def read_until_message(self, lines, body, timeout=15.0):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            try:
                line = lines.get(timeout=0.2)
            except queue.Empty:
                continue
            if line.get("name") == "modaroPreferencesChanged" and line.get("body") == body:
                return True
        self.fail(f"modaroPreferencesChanged {body} never reached the native side")


if __name__ == "__main__":
    unittest.main(verbosity=2)
