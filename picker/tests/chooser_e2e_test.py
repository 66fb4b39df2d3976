"""End to end: the folder chooser under Xvfb with openbox, driven with xdotool: a folder
typed and confirmed, a cancel, and placement on the monitor of the user's front window
on a two-monitor desktop."""

import json
import os
import re
import subprocess
import time
import unittest

import picker_e2e
from headless import HeadlessDesktop

PICKER = picker_e2e.take_program_argument()
ATSPI_TEXTS = os.path.join(picker_e2e.HERE, "..", "..", "tools", "testkit", "picker_atspi_texts.py")


def set_monitors(desk, monitors):
    """Splits the Xvfb screen into RandR monitors. The first call right after the server
    starts can be lost, so it is repeated until the monitors are listed."""
    for _ in range(20):
        for name, (width, height, x, y) in monitors.items():
            desk.run(["xrandr", "--setmonitor", name,
                      f"{width}/{width // 4}x{height}/{height // 4}+{x}+{y}", "none"],
                     capture_output=True, timeout=10)
        listed = desk.run(["xrandr", "--listactivemonitors"], capture_output=True,
                          text=True, timeout=10).stdout
        if all(name in listed for name in monitors):
            return
        time.sleep(0.2)
    raise RuntimeError("xrandr could not define the monitors: " + listed)


def frame_of(desk, window):
    """The window's outer frame (client area plus the window manager's decorations)."""
    info = desk.run(["xwininfo", "-id", window], capture_output=True, text=True).stdout
    value = lambda label: int(re.search(label + r":\s+(-?\d+)", info).group(1))
    x, y = value("Absolute upper-left X"), value("Absolute upper-left Y")
    width, height = value("Width"), value("Height")
    extents = desk.run(["xprop", "-id", window, "_NET_FRAME_EXTENTS"], capture_output=True,
                       text=True).stdout
    left, right, top, bottom = [int(n) for n in re.findall(r"\d+", extents.split("=")[-1])] \
        if "=" in extents else (0, 0, 0, 0)
    return dict(x=x - left, y=y - top, width=width + left + right,
                height=height + top + bottom, client=(width, height))


class ChooserCase(unittest.TestCase):
    width, height = 1920, 1080

    def setUp(self):
        self.desk = HeadlessDesktop(width=self.width, height=self.height,
                                    window_manager=True).__enter__()
        self.addCleanup(self.desk.__exit__, None, None, None)
        self.root = os.path.join(self.desk.home, "shoots")
        os.makedirs(os.path.join(self.root, "Spring Look ü", "selects"))

    def open_chooser(self, *arguments, env=None):
        process = self.desk.spawn([PICKER, *arguments], stdout=subprocess.PIPE,
                                  stderr=subprocess.PIPE, env=env)
        windows = self.desk.wait_for(lambda: self.desk.find_windows("^" + arguments[0] + "$"),
                                     timeout=30)
        self.assertTrue(windows, "the chooser appeared")
        window = windows[0]
        # Once shown, the chooser places itself, asks to stay above and for the focus.
        self.assertTrue(self.desk.wait_for(lambda: "_NET_WM_STATE_ABOVE" in self.desk.run(
            ["xprop", "-id", window, "_NET_WM_STATE"], capture_output=True, text=True).stdout,
                                           timeout=10), "the chooser is kept above")
        self.assertTrue(self.desk.wait_for(lambda: self.active_window() == int(window),
                                           timeout=10), "the chooser has the focus")
        time.sleep(0.3)  # the window manager's move is asynchronous
        return process, window

    def active_window(self):
        out = self.desk.run(["xdotool", "getactivewindow"], capture_output=True,
                            text=True).stdout.strip()
        return int(out) if out.isdigit() else None

    def finish(self, process):
        out, err = process.communicate(timeout=30)
        return process.returncode, out

    def start_front_window(self, geometry):
        front = self.desk.spawn(["xmessage", "-geometry", geometry, "front"])
        windows = self.desk.wait_for(lambda: self.desk.find_windows("^xmessage$"), timeout=15)
        self.assertTrue(windows)
        self.desk.run(["xdotool", "windowactivate", "--sync", windows[0]], timeout=10)
        self.assertTrue(self.desk.wait_for(lambda: self.active_window() == int(windows[0]),
                                           timeout=10), "xmessage is the front window")
        return front


class SingleMonitor(ChooserCase):
    def test_typed_folder_is_printed(self):
        start = os.path.join(self.root, "Spring Look ü")
        process, window = self.open_chooser("Choose a folder", "Pick the shoot's folder", start)
        frame = frame_of(self.desk, window)
        self.assertEqual(frame["client"], (924, 578))
        self.assertAlmostEqual(frame["x"] + frame["width"] / 2, 960, delta=20)
        self.assertAlmostEqual(frame["y"] + frame["height"] / 2, 540, delta=20)

        # xdotool cannot type "ü": the location is typed relative to the initial folder.
        self.desk.key("ctrl+l")
        self.desk.type_text("selects/")
        time.sleep(0.3)
        self.desk.key("Return")
        status, out = self.finish(process)
        self.assertEqual(status, 0)
        self.assertEqual(out, (os.path.join(start, "selects") + "\n").encode())

    def test_shows_title_and_message_and_cancel_prints_nothing(self):
        # The accessibility tree shows what the dialog holds without reading pixels.
        process, _ = self.open_chooser("Choose a folder", "Pick the shoot's folder",
                                       env={"GTK_A11Y": "atspi"})
        shown = self.desk.run(["/usr/bin/python3", ATSPI_TEXTS, "Choose a folder"],
                              capture_output=True, text=True, timeout=60)
        texts = json.loads(shown.stdout or "null")
        self.assertIsNotNone(texts, shown.stderr)
        self.assertIn("Pick the shoot's folder", texts["labels"])
        self.assertIn("Select", texts["labels"])
        self.desk.key("Escape")
        status, out = self.finish(process)
        self.assertEqual((status, out), (0, b""))


class TwoMonitors(ChooserCase):
    width, height = 3840, 1080

    def test_centred_on_the_front_windows_monitor(self):
        set_monitors(self.desk, {"LEFT": (1920, 1080, 0, 0), "RIGHT": (1920, 1080, 1920, 0)})
        for geometry, centre_x in (("400x200+2500+300", 2880), ("400x200+300+600", 960)):
            with self.subTest(geometry):
                front = self.start_front_window(geometry)
                process, window = self.open_chooser("Project folder", "", self.root)
                frame = frame_of(self.desk, window)
                self.assertEqual(frame["client"], (924, 578))
                self.assertAlmostEqual(frame["x"] + frame["width"] / 2, centre_x, delta=20)
                self.assertAlmostEqual(frame["y"] + frame["height"] / 2, 540, delta=20)
                self.desk.key("Escape")
                self.assertEqual(self.finish(process), (0, b""))
                front.terminate()
                front.wait(timeout=10)
                self.desk.wait_for(lambda: not self.desk.find_windows("^xmessage$"), timeout=10)


if __name__ == "__main__":
    unittest.main()
