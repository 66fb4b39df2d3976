"""End to end: the folder chooser under Xvfb with openbox, driven with xdotool: a folder
typed and confirmed, a cancel, and placement on the monitor of the user's front window
on a two-monitor desktop."""

import json
import os
import re
import shutil
import subprocess
import tempfile
import unittest

import picker_e2e
from headless import HeadlessDesktop
from waiting import wait_until

PICKER = picker_e2e.take_program_argument()
ATSPI_TEXTS = os.path.join(picker_e2e.HERE, "..", "..", "tools", "testkit", "picker_atspi_texts.py")


def set_monitors(desk, monitors):
    """Splits the Xvfb screen into RandR monitors. The first call right after the server
    starts can be lost, so it is repeated until the monitors are listed."""
    def defined():
        for name, (width, height, x, y) in monitors.items():
            desk.run(["xrandr", "--setmonitor", name,
                      f"{width}/{width // 4}x{height}/{height // 4}+{x}+{y}", "none"],
                     capture_output=True, timeout=10)
        listed = desk.run(["xrandr", "--listactivemonitors"], capture_output=True,
                          text=True, timeout=10).stdout
        if not all(name in listed for name in monitors):
            raise LookupError(listed)  # kept by wait_until as the last thing seen
        return listed
    wait_until(defined, 10, "xrandr listing the monitors " + ", ".join(monitors))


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

    def open_chooser(self, *arguments, env=None, centre=None):
        """Starts the chooser and waits until it is shown, kept above and focused and, when
        `centre` is given, until the window manager has moved its frame there (within
        20 px; the move is asynchronous). Returns the process, the window and its frame."""
        process = self.desk.spawn([PICKER, *arguments], stdout=subprocess.PIPE,
                                  stderr=subprocess.PIPE, env=env)
        window = wait_until(lambda: self.desk.find_windows("^" + arguments[0] + "$"), 30,
                            "the chooser")[0]
        # Once shown, the chooser places itself, asks to stay above and for the focus.
        wait_until(lambda: "_NET_WM_STATE_ABOVE" in self.desk.run(
            ["xprop", "-id", window, "_NET_WM_STATE"], capture_output=True, text=True).stdout,
                   10, "the chooser kept above")
        wait_until(lambda: self.active_window() == int(window), 10, "the chooser focused")
        frame = frame_of(self.desk, window)
        if centre:
            def placed():
                seen = frame_of(self.desk, window)
                at = (seen["x"] + seen["width"] / 2, seen["y"] + seen["height"] / 2)
                if not all(abs(a - b) <= 20 for a, b in zip(at, centre)):
                    raise LookupError(seen)  # kept by wait_until as the last thing seen
                return seen
            frame = wait_until(placed, 10, f"the chooser centred on {centre}")
        return process, window, frame

    def active_window(self):
        out = self.desk.run(["xdotool", "getactivewindow"], capture_output=True,
                            text=True).stdout.strip()
        return int(out) if out.isdigit() else None

    def finish(self, process):
        out, err = process.communicate(timeout=30)
        return process.returncode, out

    def start_front_window(self, geometry):
        front = self.desk.spawn(["xmessage", "-geometry", geometry, "front"])
        windows = wait_until(lambda: self.desk.find_windows("^xmessage$"), 15, "xmessage")
        self.desk.run(["xdotool", "windowactivate", "--sync", windows[0]], timeout=10)
        wait_until(lambda: self.active_window() == int(windows[0]), 10,
                   "xmessage as the front window")
        return front

    def shown_texts(self, title):
        shown = self.desk.run(["/usr/bin/python3", ATSPI_TEXTS, title], capture_output=True,
                              text=True, timeout=60)
        return json.loads(shown.stdout or "null")


class SingleMonitor(ChooserCase):
    def test_typed_folder_is_printed(self):
        start = os.path.join(self.root, "Spring Look ü")
        process, window, frame = self.open_chooser(
            "Choose a folder", "Pick the shoot's folder", start, centre=(960, 540),
            env={"GTK_A11Y": "atspi"})
        self.assertEqual(frame["client"], (924, 578))
        self.assertAlmostEqual(frame["x"] + frame["width"] / 2, 960, delta=20)
        self.assertAlmostEqual(frame["y"] + frame["height"] / 2, 540, delta=20)

        # xdotool cannot type "ü": the location is typed relative to the initial folder.
        self.desk.key("ctrl+l")
        self.desk.type_text("selects/")
        wait_until(lambda: "selects/" in (self.shown_texts("Choose a folder") or {}).get(
            "entries", []), 10, "the typed location in the chooser's entry")
        self.desk.key("Return")
        status, out = self.finish(process)
        self.assertEqual(status, 0)
        self.assertEqual(out, (os.path.join(start, "selects") + "\n").encode())

    def test_shows_title_and_message_and_cancel_prints_nothing(self):
        # The accessibility tree shows what the dialog holds without reading pixels.
        process, _, _ = self.open_chooser("Choose a folder", "Pick the shoot's folder",
                                          env={"GTK_A11Y": "atspi"})
        texts = self.shown_texts("Choose a folder")
        self.assertIsNotNone(texts, "the chooser on the accessibility bus")
        self.assertIn("Pick the shoot's folder", texts["labels"])
        self.assertIn("Select", texts["labels"])
        self.desk.key("Escape")
        status, out = self.finish(process)
        self.assertEqual((status, out), (0, b""))


def chinese_locale():
    """A zh_CN.UTF-8 locale compiled into a private folder (the machine may have none
    installed); the caller removes the folder."""
    folder = tempfile.mkdtemp(prefix="picker-locale-")
    subprocess.run(["localedef", "-i", "zh_CN", "-f", "UTF-8", os.path.join(folder, "zh_CN.UTF-8")],
                   check=True, capture_output=True, timeout=120)
    return folder


class StartFolderAndOutput(ChooserCase):
    def choose_at_once(self, title, initial):
        """Opens the chooser and confirms at once: the folder it opened in is printed."""
        process, window, _ = self.open_chooser(title, "", initial)
        self.desk.key("alt+s")
        return self.finish(process)

    def test_missing_folder_opens_home_and_a_file_opens_its_folder(self):
        photo = os.path.join(self.root, "Spring Look ü", "IMG_0001.JPG")
        with open(photo, "wb") as f:
            f.write(b"not really a photo")
        home = os.path.realpath(self.desk.home)
        cases = [
            ("missing", os.path.join(self.root, "gone"), home),
            ("a file", photo, os.path.join(self.root, "Spring Look ü")),
        ]
        for name, initial, expected in cases:
            with self.subTest(name):
                status, out = self.choose_at_once("Start " + name.replace(" ", "-"), initial)
                self.assertEqual((status, os.path.realpath(out.decode()[:-1]) if out else out),
                                 (0, expected))
                self.assertTrue(out.endswith(b"\n"))

    def test_a_folder_whose_name_holds_a_line_feed_is_not_returned(self):
        odd = os.path.join(self.root, "new\nline")
        os.makedirs(odd)
        process, window, _ = self.open_chooser("Pick", "", odd, env={"GTK_A11Y": "atspi"})
        self.desk.key("alt+s")
        refusal = ("This folder's name contains a line break and cannot be used. Choose "
                   "another folder or rename it first.")
        wait_until(lambda: refusal in (self.shown_texts("Pick") or {}).get("labels", []), 20,
                   "the refusal shown in the chooser")
        self.assertIsNone(process.poll(), "the chooser stays open")
        self.desk.key("Escape")
        self.assertEqual(self.finish(process), (0, b""))

    def test_buttons_follow_a_chinese_locale(self):
        locales = chinese_locale()
        self.addCleanup(shutil.rmtree, locales, True)
        env = {"GTK_A11Y": "atspi", "LOCPATH": locales, "LANG": "zh_CN.UTF-8",
               "LANGUAGE": "zh_CN", "LC_ALL": "zh_CN.UTF-8"}
        process, window, _ = self.open_chooser("选择文件夹", "选择拍摄的文件夹", self.root, env=env)
        texts = wait_until(lambda: self.shown_texts("选择文件夹"), 20, "the chooser's texts")
        shown = texts["labels"] + texts["buttons"]
        self.assertTrue(any("取消" in text for text in shown), shown)
        self.assertTrue(any("选择(" in text for text in shown), shown)
        self.assertFalse({"Cancel", "_Cancel", "Select", "_Select"} & set(shown), shown)
        # For a look at the whole chooser: MODARO_SCREENSHOT_DIR names where to keep it.
        shots = os.environ.get("MODARO_SCREENSHOT_DIR")
        if shots:
            self.desk.screenshot_when_painted(os.path.join(shots, "chooser-zh.png"),
                                              painted_colours=50)
        self.desk.key("Escape")
        self.assertEqual(self.finish(process), (0, b""))


class TwoMonitors(ChooserCase):
    width, height = 3840, 1080

    def test_centred_on_the_front_windows_monitor(self):
        set_monitors(self.desk, {"LEFT": (1920, 1080, 0, 0), "RIGHT": (1920, 1080, 1920, 0)})
        for geometry, centre_x in (("400x200+2500+300", 2880), ("400x200+300+600", 960)):
            with self.subTest(geometry):
                front = self.start_front_window(geometry)
                process, window, frame = self.open_chooser("Project folder", "", self.root,
                                                           centre=(centre_x, 540))
                self.assertEqual(frame["client"], (924, 578))
                self.assertAlmostEqual(frame["x"] + frame["width"] / 2, centre_x, delta=20)
                self.assertAlmostEqual(frame["y"] + frame["height"] / 2, 540, delta=20)
                self.desk.key("Escape")
                self.assertEqual(self.finish(process), (0, b""))
                front.terminate()
                front.wait(timeout=10)
                wait_until(lambda: not self.desk.find_windows("^xmessage$"), 10,
                           "xmessage gone")


if __name__ == "__main__":
    unittest.main()
