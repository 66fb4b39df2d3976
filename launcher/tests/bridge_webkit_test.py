"""The bridge's outbound calls through its WebKit adapter, against the sample page
in a real web view: the page receives free text unchanged, real lists and
Booleans, and only a real true counts as handled.

Usage: bridge_webkit_test.py PATH-OF-bridge_webkit_probe"""

import json
import os
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "resources", "tests"))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools", "testkit"))

from headless import HeadlessDesktop  # noqa: E402
from workbench_process import Workbench  # noqa: E402

PROBE = None
ODD_ID = "q\"uote\\back\nline\u2028sep 春 👗 ');alert(1);('"


class OutboundCalls(unittest.TestCase):
    def test_every_form_through_the_adapter(self):
        with Workbench(args=["--test-endpoints"]) as service, HeadlessDesktop() as desk:
            service.wait_until_listening()
            service.post("/__test/config", {"hooks": {
                "modaroShowShortcuts": {"result": "true"},
                "modaroSelectAll": {"result": 1},
                "modaroCheckForUpdates": {"throw": "no network"},
                "modaroShowFirstUse": {"async": True, "result": True},
                "modaroCanImportCard": {"result": True}}})
            probe = desk.run([PROBE, f"http://127.0.0.1:{service.port}/"], capture_output=True,
                             text=True, timeout=120)
            self.assertEqual(probe.returncode, 0, probe.stderr)
            results = {line["step"]: line for line in map(json.loads, probe.stdout.splitlines())}
            records = service.test_call("/__test/records").json()

        handled = {step: line.get("handled") for step, line in results.items()}
        self.assertEqual(handled, {
            "project-open": True, "history-undo": True,
            "toolbox-unknown": False,        # the hook declines
            "shortcuts": False,              # the string "true"
            "select-all": False,             # the number 1
            "updates": None,                 # the hook threw: no value at all
            "first-use": None,               # a promise is not a value here
            "missing-hook": False,           # `?? false`
            "can-import-card": True,
            "not-utf8: not run": None,
            "import": True,
        })
        self.assertEqual(results["missing-hook"]["value"], False)
        hooks = [(r["name"], r["args"]) for r in records if r.get("event") == "hook"]
        self.assertIn(("modaroNativeProjectAction", ["open", ODD_ID]), hooks)
        self.assertIn(("modaroHistoryCommand", ["undo"]), hooks)
        self.assertIn(("modaroCheckForUpdates", [True]), hooks)
        self.assertIn(("modaroSetSystemAppearance", ["dark"]), hooks)
        self.assertIn(("modaroImportLocalSelection",
                       [["/media/CARD/DCIM/a \"1\".jpg", ODD_ID], "look", False, "intake", "p-1",
                        True]), hooks)
        # Text that is not UTF-8 ran nothing: one project action only.
        self.assertEqual(sum(name == "modaroNativeProjectAction" for name, _ in hooks), 1)


if __name__ == "__main__":
    PROBE = sys.argv.pop(1)
    unittest.main(verbosity=2)
