"""The menu bar through the real launcher window and the sample workbench page:
accelerators and menus driven with xdotool reach the page's hooks with their exact
arguments, a hook that is missing or declines rings the bell once (heard through
the X keyboard extension's bell notifications, which Xvfb sends although it has no
speaker), a recent project's id arrives unchanged, the recent list is fetched at
each opening, Ctrl+C falls back to copying the page's selection, and switching the
page's language retitles every menu.

When run as root with unshare available, the test runs in its own network
namespace, so the workbench port it uses is its own."""

import json
import os
import subprocess
import sys
import threading
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))


if __name__ == "__main__":
    from launcher_e2e import rerun_in_private_network
    rerun_in_private_network()

from launcher_e2e import (ARTIFACTS, HeadlessDesktop, ServiceOnPort, WorkbenchPort,  # noqa: E402
                          open_workbench, post_json, wait_until)

BELL_LISTENER = sys.argv[1] if len(sys.argv) > 1 else os.environ.get("MODARO_BELL_LISTENER", "")
SCREENSHOTS = os.environ.get("MODARO_MENUS_SCREENSHOTS", ARTIFACTS)
os.makedirs(SCREENSHOTS, exist_ok=True)
# A project id with a double quote, a backslash, a line break and non-ASCII text.
AWKWARD_ID = 'p"1\\2\n春季 ✓'
NUL_ID = "nul\u0000tail"


def test_call(path, body=None):
    return post_json("__test/" + path, body, timeout=5.0)


class Bells:
    """Counts the bells the listener hears on the test's display."""

    def __init__(self, desk):
        self.count = 0
        self._lock = threading.Lock()
        self.proc = desk.spawn([BELL_LISTENER], stdout=subprocess.PIPE, text=True)
        if self.proc.stdout.readline().strip() != "ready":
            raise RuntimeError("the bell listener did not start")
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.proc.stdout:
            if line.strip() == "bell":
                with self._lock:
                    self.count += 1

    def heard(self):
        with self._lock:
            return self.count


class MenusEndToEnd(unittest.TestCase):
    """One launcher for the whole class; the tests run in name order, each from the
    same state: the page in Chinese and dark, its records and hook answers cleared,
    the keyboard in the page."""

    preferences = ("zh-CN", "dark")  # the sample page's own at load

    @classmethod
    def setUpClass(cls):
        # A suite that cannot run fails: CTest would count a skipped one as passed.
        if not BELL_LISTENER:
            raise AssertionError("give the bell listener program as the first argument")
        cls.port = WorkbenchPort().__enter__()
        try:
            cls.desk = HeadlessDesktop(window_manager=True).__enter__()
        except BaseException:
            cls.port.__exit__()
            raise
        try:
            cls.bells = Bells(cls.desk)
            cls.service = ServiceOnPort(cls.desk)
            cls.run_, cls.window = open_workbench(cls.desk, cls.records_of, "preferences")
        except BaseException:
            cls.tearDownClass()
            raise

    @classmethod
    def tearDownClass(cls):
        try:
            if hasattr(cls, "run_"):
                cls.run_.close()
            if hasattr(cls, "service"):
                cls.service.stop()
            cls.desk.__exit__(None, None, None)
        finally:
            cls.port.__exit__()

    def setUp(self):
        self.set_preferences("zh-CN", "dark")
        test_call("reset")
        # A menu or popover an earlier test left open takes the first click.
        self.focus_page()
        self.focus_page()

    def set_preferences(self, language, theme):
        """The page's language and theme, set as the page does, once the launcher has
        retitled its window. Only a change is sent: each one makes the launcher rebuild
        its menus, which a test opening a menu right after must not race."""
        if MenusEndToEnd.preferences == (language, theme):
            return
        MenusEndToEnd.preferences = (language, theme)
        done = test_call("command", {"set-preferences": {"theme": theme, "language": language}})["id"]
        wait_until(lambda: [r for r in self.records_of("preferences") if r.get("command") == done], 30,
                   f"the page to take {language} and {theme}")
        title = "^Modaro " if language == "en" else "^衣境 "
        wait_until(lambda: self.desk.find_windows(title), 20, f"the window titled {title}")

    # -- helpers -------------------------------------------------------------
    @classmethod
    def records_of(cls, event=None):
        return [r for r in test_call("records") if event is None or r.get("event") == event]

    def hooks(self):
        return [(r["name"], r["args"]) for r in self.records_of("hook")]

    def focus_page(self):
        """The workbench window active with the keyboard in its page."""
        self.desk.run(["xdotool", "windowactivate", "--sync", self.window], timeout=10)
        geometry = self.desk.window_geometry(self.window)
        self.desk.run(["xdotool", "mousemove", str(geometry["X"] + geometry["WIDTH"] // 2),
                       str(geometry["Y"] + geometry["HEIGHT"] - 40), "click", "1"], timeout=10)

    def key(self, *keys):
        self.desk.key(*keys)

    def wait_hooks(self, count, timeout=20):
        found = wait_until(lambda: len(self.hooks()) >= count and self.hooks(), timeout)
        self.assertTrue(found, f"fewer than {count} hook calls: {self.hooks()}")
        return found

    def steer(self, hook, **entry):
        test_call("config", {"hook": hook, **entry})

    def open_menu(self, index):
        """Opens the index-th top-level menu from the keyboard: F10 opens the first.
        Each step waits until the screen shows it: a key that comes before the popover
        has the keyboard is lost."""
        self.key("F10")
        self.stable_screen("modaro-menus-navigating.png")
        for _ in range(index):
            self.key("Right")
            self.stable_screen("modaro-menus-navigating.png")

    def choose(self, index, item):
        """Chooses the item-th enabled command of a top-level menu: a menu opened from
        the keyboard starts on its first enabled item."""
        self.open_menu(index)
        self.key(*(["Down"] * item), "Return")

    def stable_screen(self, name):
        """Waits until two screenshots in a row are the same: the menus have settled."""
        path = os.path.join(SCREENSHOTS, name)
        previous = [None]

        def settled():
            self.desk.screenshot(path)
            digest = subprocess.run(["identify", "-format", "%#", path], capture_output=True,
                                    text=True).stdout
            same = digest == previous[0]
            previous[0] = digest
            return same
        wait_until(settled, 20, "the screen never settled", interval=0.3)
        return path

    def projects_requests(self):
        with open(self.service.log_path) as log:
            return sum(1 for line in log if "GET /api/projects" in line)

    # -- the tests -----------------------------------------------------------
    def test_1_accelerators_reach_their_hooks(self):
        keys = [("ctrl+comma", ("modaroShowAppPreferences", [])),
                ("ctrl+n", ("modaroNativeProjectAction", ["new", ""])),
                ("ctrl+o", ("modaroNativeProjectAction", ["open", ""])),
                ("ctrl+z", ("modaroHistoryCommand", ["undo"])),
                ("ctrl+shift+z", ("modaroHistoryCommand", ["redo"])),
                ("ctrl+c", ("modaroPhotoClipboard", ["copy"])),
                ("ctrl+v", ("modaroPhotoClipboard", ["paste"])),
                ("ctrl+a", ("modaroSelectAll", []))]
        for number, (key, expected) in enumerate(keys, start=1):
            self.key(key)
            self.assertEqual(self.wait_hooks(number)[-1], expected, key)
        self.assertEqual(self.bells.heard(), 0)

    def test_2_menu_items_reach_their_hooks(self):
        items = [((0, 1), ("modaroCheckForUpdates", [True])),
                 ((1, 3), ("modaroNativeProjectAction", ["rename", ""])),
                 ((1, 4), ("modaroNativeProjectAction", ["share", ""])),
                 ((1, 5), ("modaroNativeProjectAction", ["close", ""])),
                 ((3, 0), ("modaroShowToolbox", ["tool-cutout"])),
                 ((3, 1), ("modaroShowToolbox", ["image-conversion"])),
                 ((3, 2), ("modaroShowToolbox", ["tool-pdf"])),
                 ((5, 0), ("modaroShowFirstUse", [])),
                 ((5, 1), ("modaroShowShortcuts", []))]
        for number, ((menu, item), expected) in enumerate(items, start=1):
            self.focus_page()
            self.choose(menu, item)
            self.assertEqual(self.wait_hooks(number)[-1], expected, (menu, item))

    def test_3_a_missing_or_declining_hook_rings_the_bell_once(self):
        """Driven by accelerators: GTK rings the bell itself when a menu's keyboard
        navigation hits an edge, which would blur the count."""
        cases = [("ctrl+comma", "modaroShowAppPreferences", {"result": False}),
                 ("ctrl+comma", "modaroShowAppPreferences", {"result": "true"}),
                 ("ctrl+n", "modaroNativeProjectAction", {"throw": "no project"}),
                 ("ctrl+o", "modaroNativeProjectAction", {"result": 1})]
        for key, hook, steering in cases:
            self.steer(hook, **steering)
            before = self.bells.heard()
            calls = len(self.hooks())
            self.key(key)
            self.assertEqual(self.wait_hooks(calls + 1)[-1][0], hook)
            wait_until(lambda: self.bells.heard() > before, 20, steering)
            # A command the page takes after it: once its record is there, the first
            # command's completion has long run, and no second bell came.
            self.key("ctrl+z")
            self.assertEqual(self.wait_hooks(calls + 2)[-1][0], "modaroHistoryCommand")
            self.assertEqual(self.bells.heard(), before + 1, steering)
        # A page without the hook answers like one that declines.
        test_call("reset")
        removed = test_call("command", {"remove-hook": "modaroShowAppPreferences"})["id"]
        wait_until(lambda: [r for r in self.records_of("hook-removed")
                                          if r.get("command") == removed], 30)
        before = self.bells.heard()
        self.key("ctrl+comma")
        wait_until(lambda: self.bells.heard() > before, 20)
        self.key("ctrl+z")
        self.wait_hooks(1)
        self.assertEqual(self.bells.heard(), before + 1)
        self.assertEqual([name for name, _ in self.hooks()], ["modaroHistoryCommand"])

    def open_recent_project(self, number):
        """Opens File, then Recent Projects, and chooses its number-th item once the
        lists fetched at both openings have arrived."""
        requests = self.projects_requests()
        self.open_menu(1)
        wait_until(lambda: self.projects_requests() > requests, 10)
        self.key("Down", "Down", "Right")
        wait_until(lambda: self.projects_requests() > requests + 1, 10)
        self.stable_screen("modaro-menus-recent-settling.png")
        self.key(*(["Down"] * (number - 1)), "Return")

    def test_4_a_recent_project_id_arrives_unchanged(self):
        test_call("projects", {"json": {"projects": [{"id": AWKWARD_ID, "name": "Awkward"},
                                                     {"id": NUL_ID, "name": "my_project_2024"}]}})
        self.open_recent_project(1)
        self.assertEqual(self.wait_hooks(1)[-1], ("modaroNativeProjectAction", ["recent", AWKWARD_ID]))
        # A NUL inside an id does not end it on the way through the menu item.
        self.open_recent_project(2)
        self.assertEqual(self.wait_hooks(2)[-1], ("modaroNativeProjectAction", ["recent", NUL_ID]))

    def test_5_the_list_is_fetched_again_at_each_opening(self):
        test_call("projects", {"json": {"projects": [{"id": "first-a", "name": "A"}]}})
        self.open_recent_project(1)
        self.assertEqual(self.wait_hooks(1)[-1][1], ["recent", "first-a"])
        test_call("projects", {"json": {"projects": [{"id": "second-b", "name": "B"},
                                                     {"id": "second-c", "name": "C"}]}})
        self.open_recent_project(2)
        self.assertEqual(self.wait_hooks(2)[-1][1], ["recent", "second-c"])

    def test_5b_a_list_arriving_while_the_submenu_is_open_changes_nothing_picked(self):
        test_call("projects", {"json": {"projects": [{"id": "held-a", "name": "Alpha"},
                                                     {"id": "held-b", "name": "Beta"}]}})
        requests = self.projects_requests()
        self.open_menu(1)
        wait_until(lambda: self.projects_requests() > requests, 10)
        # The answer to the submenu's own opening comes late, with another list.
        test_call("projects", {"json": {"projects": [{"id": "late-x", "name": "Xi"},
                                                     {"id": "late-y", "name": "Ypsilon"}]},
                               "delay": 2})
        self.key("Down", "Down", "Right")
        self.stable_screen("modaro-menus-recent-before-late.png")
        wait_until(lambda: self.projects_requests() > requests + 1, 20, "the late answer")
        self.stable_screen("modaro-menus-recent-after-late.png")
        self.key("Down", "Return")
        self.assertEqual(self.wait_hooks(1)[-1], ("modaroNativeProjectAction", ["recent", "held-b"]))

    def test_6_copy_falls_back_to_the_page_selection(self):
        self.steer("modaroPhotoClipboard", result=False)
        text = "Modaro 选中的文字 " + str(os.getpid())
        selected = test_call("command", {"evaluate": (
            "const p = document.createElement('p'); p.id = 'copy-me'; p.textContent = "
            + json.dumps(text) + "; document.body.prepend(p);"
            "const range = document.createRange(); range.selectNodeContents(p);"
            "const selection = getSelection(); selection.removeAllRanges();"
            "selection.addRange(range); return selection.toString();")})["id"]
        record = wait_until(lambda: [r for r in self.records_of("evaluated")
                                   if r.get("command") == selected], 30)
        self.assertTrue(record)
        self.assertEqual(record[0]["value"], text)
        self.key("ctrl+c")
        self.assertEqual(self.wait_hooks(1)[-1], ("modaroPhotoClipboard", ["copy"]))

        def clipboard():
            result = self.desk.run(["xclip", "-o", "-selection", "clipboard"], capture_output=True,
                                   text=True, timeout=10)
            return result.stdout == text
        wait_until(clipboard, 20, "the selection never reached the clipboard")

    def test_6b_a_closed_menu_leaves_no_title_highlighted(self):
        """Once a menu has closed, or the pointer has only passed over a title, the
        keyboard is the page's again: an arrow key must not light up a title."""
        geometry = self.desk.window_geometry(self.window)
        band = ["-crop", f"900x90+{geometry['X']}+{geometry['Y']}", "+repage"]
        away = [str(geometry["X"] + geometry["WIDTH"] // 2),
                str(geometry["Y"] + geometry["HEIGHT"] - 40)]

        def bar(name):
            path = os.path.join(self.desk.home, name)
            subprocess.run(["convert", self.stable_screen(name), *band, path], check=True)
            return path

        def changed_pixels(before, after):
            result = subprocess.run(["compare", "-metric", "AE", "-fuzz", "3%", before, after,
                                     "null:"], capture_output=True, text=True)
            return int(float(result.stderr.split()[0]))

        plain = bar("modaro-menus-plain.png")
        # Opened and closed from the keyboard.
        self.open_menu(1)
        self.key("Escape")
        self.stable_screen("modaro-menus-closed.png")
        self.key("Right")
        self.assertLess(changed_pixels(plain, bar("modaro-menus-after-escape.png")), 20)
        # The pointer over a title, then back over the page.
        self.desk.run(["xdotool", "mousemove", str(geometry["X"] + 40), str(geometry["Y"] + 65)],
                      timeout=10)
        self.stable_screen("modaro-menus-hovered.png")
        self.desk.run(["xdotool", "mousemove", *away], timeout=10)
        self.stable_screen("modaro-menus-left.png")
        self.key("Right")
        self.assertLess(changed_pixels(plain, bar("modaro-menus-after-hover.png")), 20)

    def menubar_text(self, name, height=90):
        """The text OCR reads in the window's top left corner, height pixels high (the
        menu bar under the title bar, or an open menu), spaces dropped: the reader
        spaces Chinese characters."""
        path = self.stable_screen(name)
        geometry = self.desk.window_geometry(self.window)
        band = os.path.join(self.desk.home, "menubar.png")
        crop = ["-crop", f"900x{height}+{geometry['X']}+{geometry['Y']}"]
        mean = subprocess.run(["convert", path, *crop, "-colorspace", "Gray", "-format",
                               "%[fx:mean]", "info:"], capture_output=True, text=True,
                              check=True).stdout
        # The bar's small dark-look text reads best turned over and made black and
        # white; an open menu's larger rows read best as they are.
        turn = ["-negate", "-threshold", "60%"] if float(mean) < 0.5 and height <= 90 else []
        subprocess.run(["convert", path, *crop, "-resize", "300%", "-colorspace", "Gray", *turn,
                        band], check=True)
        result = subprocess.run(["tesseract", band, "-", "-l", "chi_sim+eng", "--psm", "6"],
                                capture_output=True, text=True)
        return "".join(result.stdout.split())

    def window_grey(self, path, width, height, dx, dy):
        """The mean grey level (0-255) of a part of the window in a screenshot."""
        geometry = self.desk.window_geometry(self.window)
        result = subprocess.run(["convert", path, "-crop",
                                 f"{width}x{height}+{geometry['X'] + dx}+{geometry['Y'] + dy}",
                                 "-colorspace", "Gray", "-format", "%[fx:int(255*mean+.5)]",
                                 "info:"], capture_output=True, text=True, check=True)
        return int(result.stdout)

    def test_7_english_rebuilds_every_menu(self):
        # The reader does not make out 工具箱 at this size; the other four suffice.
        titles = {"zh-CN": ["文件", "编辑", "窗口", "帮助"],
                  "en": ["File", "Edit", "Toolbox", "Window", "Help"]}
        chinese = self.menubar_text("modaro-menus-bar-zh.png")
        for title in titles["zh-CN"]:
            self.assertIn(title, chinese)
        self.set_preferences("en", "light")
        english = wait_until(lambda: (lambda text: all(t in text for t in titles["en"]) and text)(
            self.menubar_text("modaro-menus-bar-en.png")), 20, interval=0.5)
        self.assertTrue(english, "the menu bar never read in English")
        for title in titles["zh-CN"]:
            self.assertNotIn(title, english)
        # The File menu and its recent list are the new language's too.
        self.open_menu(1)
        menu = self.menubar_text("modaro-menus-file-en-open.png", height=500)
        self.key("Escape")
        for item in ("NewProject", "OpenProject", "RecentProjects", "CloseWindow"):
            self.assertIn(item, menu)


    def test_8_the_file_menu_with_recent_projects_in_both_languages_and_looks(self):
        projects = [{"id": "spring", "name": "Spring Lookbook"},
                    {"id": "autumn", "name": "Autumn 秋季"},
                    {"id": "bridal", "name": "Bridal Studio"}]
        test_call("projects", {"json": {"projects": projects}})
        for language, theme in (("zh-CN", "dark"), ("zh-CN", "light"), ("en", "dark"),
                                ("en", "light")):
            self.set_preferences(language, theme)
            self.focus_page()
            requests = self.projects_requests()
            self.open_menu(1)
            self.key("Down", "Down", "Right")
            wait_until(lambda: self.projects_requests() >= requests + 2, 10)
            shot = f"modaro-menus-file-recent-{language}-{theme}.png"
            text = self.menubar_text(shot, height=500)
            self.key("Escape", "Escape", "Escape")
            # The File menu's popover wears the look chosen, not the desktop's.
            grey = self.window_grey(os.path.join(SCREENSHOTS, shot), 90, 200, 115, 90)
            if theme == "dark":
                self.assertLess(grey, 90, (language, theme, shot))
            else:
                self.assertGreater(grey, 180, (language, theme, shot))
            title = "最近项目" if language == "zh-CN" else "RecentProjects"
            for expected in (title, "SpringLookbook", "BridalStudio"):
                self.assertIn(expected, text, (language, theme))


    def test_9_a_share_request_opens_the_picker_or_beeps(self):
        self.set_preferences("en", "light")
        self.focus_page()
        folder = os.path.join(self.desk.home, "Share Me")
        os.makedirs(folder, exist_ok=True)
        a_file = os.path.join(self.desk.home, "plain.txt")
        open(a_file, "w").close()
        for body in ({"path": folder, "anchor": [0.2, 0.1, 0.2, 0.3]},
                     {"path": "Share Me", "anchor": [0.1, 0.1, 0.4, 0.2]},
                     {"path": a_file, "anchor": [0.1, 0.1, 0.4, 0.2]},
                     {"path": folder, "anchor": [0.1, 0.1, 0.4]}):
            before = self.bells.heard()
            sent = test_call("command", {"post": "modaroShareProject", "body": body})["id"]
            wait_until(lambda: [r for r in self.records_of("reply")
                                              if r.get("command") == sent], 30)
            wait_until(lambda: self.bells.heard() > before, 20, body)
            calls = len(self.hooks())
            self.key("ctrl+z")
            self.wait_hooks(calls + 1)
            self.assertEqual(self.bells.heard(), before + 1, body)
        # A good request: the picker under the rectangle. (GTK rings on its own while
        # the popover takes the keyboard here, so bells are not counted for it.)
        sent = test_call("command", {"post": "modaroShareProject",
                                     "body": {"path": folder, "anchor": [0.1, 0.1, 0.4, 0.2]}})["id"]
        wait_until(lambda: [r for r in self.records_of("reply")
                                          if r.get("command") == sent], 30)
        # The reply comes before the picker is drawn: read until it shows.
        choices = ("OpeninFileManager", "CopyPath", "CopyFolder")
        last = [""]

        def shown():
            last[0] = self.menubar_text("modaro-menus-share.png", height=700)
            return all(choice in last[0] for choice in choices)
        try:
            wait_until(shown, 30, interval=0.5)
        except AssertionError:
            self.fail(f"the share picker never showed {choices}; read: {last[0]}")
        self.key("Escape")


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]], verbosity=2)
