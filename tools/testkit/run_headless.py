"""The main job without a display: ModaroLauncher on Xvfb with a session bus and a
window manager, against the bundled sample workbench. Waits until the workbench page
has loaded, saves a screenshot, prints its path, and stops everything it started
(the launched service included)."""

import json
import os
import signal
import sys
import tempfile
import time
import urllib.request

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from headless import HeadlessDesktop, stop_process  # noqa: E402
from waiting import WaitTimeout, wait_until  # noqa: E402

WORKBENCH = "http://127.0.0.1:9786/"


def fetch_json(path):
    with urllib.request.urlopen(WORKBENCH + path, timeout=1.0) as answer:
        return json.loads(answer.read().decode())


def page_loaded():
    try:
        return any(r.get("event") == "loaded" for r in fetch_json("__test/records"))
    except (OSError, ValueError):
        return False


def main():
    launcher = os.path.abspath(sys.argv[1])
    shot = os.path.join(tempfile.gettempdir(), f"modaro-workbench-{time.strftime('%Y%m%d-%H%M%S')}.png")
    # The user's own home and preferences: this is a real run, not a test.
    with HeadlessDesktop(window_manager=True, private_home=False) as desk:
        proc = desk.spawn([launcher, *sys.argv[2:]])
        try:
            wait_until(page_loaded, 120, "the workbench page")
            desk.screenshot_when_painted(shot, timeout=30)
        except WaitTimeout as timeout:
            print(f"{timeout}; see the launcher's output above.", file=sys.stderr)
            return 1
        stop_process(proc)
        try:
            os.kill(fetch_json("__test/launch")["pid"], signal.SIGTERM)
        except (OSError, ValueError, KeyError):
            pass
    print(shot)
    return 0


if __name__ == "__main__":
    sys.exit(main())
