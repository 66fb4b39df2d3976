"""./tools/run.sh exactly as the README gives it, with a fresh home and no display:
it prints the path of a screenshot that shows the sample workbench page, exits 0, and
leaves nothing of its run behind. And when the launcher cannot show the page, it says
where to look instead of waiting."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.abspath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "tools", "testkit"))

from headless import find_processes, stop_processes_carrying  # noqa: E402
from waiting import wait_until_gone  # noqa: E402
from workbench_port import WorkbenchPort, port_open  # noqa: E402

# The sample page's dark colours (resources/ModaroWorkbench/web/workbench.css): the
# page's background, its panels and its text.
PAGE_BACKGROUND = (0x1E, 0x1F, 0x22)
PANEL = (0x2A, 0x2C, 0x30)
TEXT = (0xE8, 0xE8, 0xEA)


def command_line(pid):
    try:
        with open(f"/proc/{pid}/cmdline", "rb") as f:
            return f.read().replace(b"\0", b" ").decode(errors="replace")
    except OSError:
        return "?"


def colour_shares(path):
    """Each colour's share of the image's pixels."""
    shown = subprocess.run(["convert", path, "-depth", "8", "-format", "%c", "histogram:info:-"],
                           capture_output=True, text=True, check=True).stdout
    counts = {}
    for line in shown.splitlines():
        count, _, rest = line.strip().partition(":")
        rgb = rest.strip().split(")")[0].lstrip("(").split(",")[:3]
        try:
            counts[tuple(int(float(c)) for c in rgb)] = int(count)
        except ValueError:
            continue
    total = sum(counts.values())
    return {colour: count / total for colour, count in counts.items()}


class MainJob(unittest.TestCase):
    def setUp(self):
        self.port = WorkbenchPort().__enter__()
        self.addCleanup(self.port.__exit__)
        self.scratch = tempfile.mkdtemp(prefix="modaro-main-job-")
        self.addCleanup(shutil.rmtree, self.scratch, ignore_errors=True)
        self.home = os.path.join(self.scratch, "home")
        os.makedirs(self.home)
        # A new user's session on a machine without a display: a home of their own, no
        # XDG folders set, the screenshot's temporary folder inside the scratch folder.
        self.env = {k: v for k, v in os.environ.items()
                    if not k.startswith("XDG_") and k not in ("DISPLAY", "WAYLAND_DISPLAY",
                                                              "DBUS_SESSION_BUS_ADDRESS")}
        self.env.update(HOME=self.home, TMPDIR=self.scratch)
        self.addCleanup(self.assert_nothing_left_running)

    def run_main_job(self, *args):
        return subprocess.run(["./tools/run.sh", *args], cwd=ROOT, env=self.env,
                              stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=600)

    def assert_nothing_left_running(self):
        # Any process with the run's home in its environment came from the run.
        left = {pid: command_line(pid) for pid in find_processes("", "HOME=" + self.home)}
        stop_processes_carrying("HOME=" + self.home, ("",))
        self.assertEqual(left, {}, "processes of the run were still running")
        wait_until_gone(port_open, 10, "the workbench port to be free after the run")

    def test_the_screenshot_shows_the_workbench_page(self):
        run = self.run_main_job()
        self.assertEqual(run.returncode, 0, run.stderr[-3000:])
        shot = run.stdout.strip().splitlines()[-1]
        self.assertTrue(shot.startswith(self.scratch) and shot.endswith(".png"), run.stdout)
        self.assertTrue(os.path.getsize(shot) > 0)
        shares = colour_shares(shot)
        # Page background and panels cover a good part of the screen, and there is text.
        self.assertGreater(shares.get(PAGE_BACKGROUND, 0), 0.15, "no page background in the shot")
        self.assertGreater(shares.get(PANEL, 0), 0.05, "no page panels in the shot")
        self.assertGreater(shares.get(TEXT, 0), 0.0002, "no page text in the shot")
        # The service was launched for this run, so it logged into the run's home.
        self.assertTrue(os.path.exists(os.path.join(self.home, ".local/state/Modaro/Logs/Modaro.log")))

    def test_a_launcher_that_ends_is_reported_with_where_to_look(self):
        run = self.run_main_job("--no-such-option")
        self.assertEqual(run.returncode, 1, run.stderr[-3000:])
        self.assertIn("ModaroLauncher ended with status", run.stderr)
        self.assertIn("journalctl SYSLOG_IDENTIFIER=ModaroLauncher", run.stderr)
        self.assertIn(os.path.join(self.home, ".local/state/Modaro/Logs/Modaro.log"), run.stderr)
        # No screenshot path is printed, and none is left behind.
        self.assertFalse([line for line in run.stdout.splitlines() if line.endswith(".png")], run.stdout)
        self.assertFalse([name for name in os.listdir(self.scratch) if name.endswith(".png")])


if __name__ == "__main__":
    unittest.main(verbosity=2)
