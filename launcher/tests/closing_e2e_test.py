"""Closing and quitting through the real launcher window and the sample workbench
page, and the About and release-notes panels.

A close request is what a window manager sends for the close button (WM_DELETE_WINDOW,
sent by the window_closer helper; twice in a row for a double click). The page's
answer is steered: a promise the test settles, a removed hook, a steered false. The
panels are opened through the application's actions on the test's own session bus,
as their menu items do; their text is read back through the clipboard.

When run as root with unshare available, the test runs in its own network
namespace, so the workbench port it uses is its own."""

import os
import subprocess
import sys
import threading
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))

if __name__ == "__main__":
    from launcher_e2e import rerun_in_private_network
    rerun_in_private_network()

from launcher_e2e import (ARTIFACTS, LAUNCHER, SERVICE_FOLDER, LauncherTestCase,  # noqa: E402
                          port_open, post_json, records, save_screenshot, wait_until)

WINDOW_CLOSER = sys.argv[1] if len(sys.argv) > 1 else os.environ.get("MODARO_WINDOW_CLOSER", "")
BELL_LISTENER = sys.argv[2] if len(sys.argv) > 2 else os.environ.get("MODARO_BELL_LISTENER", "")
NOTES = os.path.join(SERVICE_FOLDER, "web", "release-notes.txt")
PREPARE = "modaroPrepareToClose"
# The hook answers through a promise that the test settles by calling settleClose.
PROMISED_HOOK = ("window.modaroSample.defineHook('modaroPrepareToClose', () => "
                 "new Promise((resolve) => { window.settleClose = resolve; }));"
                 "return typeof window.modaroPrepareToClose;")
SCREEN_WIDTH, SCREEN_HEIGHT = 1920, 1080  # the headless desktop's screen


def contrast_in(image, x, y, width, height):
    """The contrast ratio between the lightest and the darkest pixel of an area of the
    image, from their relative luminance (sRGB), as accessibility guidelines measure it."""
    pixels = subprocess.run(["convert", image, "-crop", f"{width}x{height}+{x}+{y}", "+repage",
                             "-depth", "8", "rgb:-"], capture_output=True, check=True).stdout

    def linear(value):
        value /= 255
        return value / 12.92 if value <= 0.04045 else ((value + 0.055) / 1.055) ** 2.4

    luminances = [0.2126 * linear(pixels[i]) + 0.7152 * linear(pixels[i + 1]) +
                  0.0722 * linear(pixels[i + 2]) for i in range(0, len(pixels) - 2, 3)]
    return (max(luminances) + 0.05) / (min(luminances) + 0.05)


class ClosingEndToEnd(LauncherTestCase):

    def setUp(self):
        if not WINDOW_CLOSER or not BELL_LISTENER:
            raise unittest.SkipTest("the window_closer and bell_listener helpers are needed")
        super().setUp()

    # -- helpers -------------------------------------------------------------
    def start(self, theme=None):
        service = self.service()
        run, window = self.open_workbench(theme)
        return service, run, window

    def open_workbench(self, theme=None):
        """A launcher with its workbench page loaded; the page's appearance preference
        set to theme, if given (the page keeps its own and the launcher follows it)."""
        run = self.launcher()
        window = self.workbench_loaded(run)
        if theme:
            self.set_theme(theme, window)
        return run, window

    def workbench_loaded(self, run):
        """The workbench window, once its page has reported its preferences and the
        start-up window, which bears the same title, has gone."""
        wait_until(lambda: records("preferences"), 90,
                   lambda: "the workbench page to report its preferences; launcher log:\n" + run.log())

        def alone():
            found = self.desk.find_windows("^衣境 ")
            return found[0] if len(found) == 1 else None
        return wait_until(alone, 20, "the workbench window alone")

    def set_theme(self, theme, window):
        """The page takes the theme, and the launcher has followed: the workbench
        window's title bar shows that look."""
        command = post_json("__test/command", {"set-preferences": {"theme": theme}})["id"]
        wait_until(lambda: [r for r in records("preferences")
                                          if r.get("command") == command and r["posted"]], 30)
        bar = os.path.join(self.desk.home, "titlebar.png")

        def followed():
            self.desk.run(["import", "-window", window, bar], timeout=30, check=True)
            mean = subprocess.run(["convert", bar, "-crop", "400x24+0+4", "-colorspace", "Gray",
                                   "-format", "%[fx:mean]", "info:"], capture_output=True,
                                  text=True).stdout
            return (float(mean or 0.5) < 0.5) == (theme == "dark")
        wait_until(followed, 20, f"the workbench window's title bar to turn {theme}",
                   interval=0.3)
        # The window's own buttons at the bar's right end stand out from the bar (3:1, as
        # for any control), in either look.
        width = self.desk.window_geometry(window)["WIDTH"]

        def buttons_readable():
            self.desk.run(["import", "-window", window, bar], timeout=30, check=True)
            return contrast_in(bar, width - 130, 6, 122, 24) >= 3
        wait_until(buttons_readable, 20,
                   lambda: f"the window buttons to stand out from the {theme} title bar; last "
                   f"contrast {contrast_in(bar, width - 130, 6, 122, 24):.2f}:1", interval=0.3)

    def page(self, script):
        """Runs script as the page's own and gives its value."""
        command = post_json("__test/command", {"evaluate": script})["id"]
        done = wait_until(lambda: [r for r in records() if r.get("command") == command
                                 and r.get("event") in ("evaluated", "evaluate-threw")], 20)
        self.assertTrue(done, f"the page never ran {script!r}")
        self.assertEqual(done[0]["event"], "evaluated", done[0])
        return done[0]["value"]

    def questions(self):
        return [r for r in records("hook") if r.get("name") == PREPARE]

    def wait_questions(self, count):
        wait_until(lambda: len(self.questions()) >= count, 20,
                   lambda: f"the page was asked {len(self.questions())} times, not {count}")

    def close_request(self, window, count=1):
        self.desk.run([WINDOW_CLOSER, window, str(count)], timeout=10, check=True)

    def hook_marker(self):
        """Ctrl+comma reaches the page's preferences hook. Key events come after the
        close requests sent before them: once the hook is heard, those were handled."""
        before = len([r for r in records("hook") if r.get("name") == "modaroShowAppPreferences"])
        self.desk.key("ctrl+comma")
        wait_until(lambda: len([r for r in records("hook")
                                               if r.get("name") == "modaroShowAppPreferences"])
                                 > before, 20, "the marker key was not heard")

    def action(self, name):
        self.desk.run(["gdbus", "call", "--session", "--dest", "com.nimbra.Modaro",
                       "--object-path", "/com/nimbra/Modaro", "--method",
                       "org.gtk.Actions.Activate", name, "[]", "{}"],
                      timeout=20, check=True, capture_output=True)

    def active_window(self):
        result = self.desk.run(["xdotool", "getactivewindow"], capture_output=True, text=True,
                               timeout=10)
        return result.stdout.strip()

    def panel(self, title):
        found = wait_until(lambda: self.desk.find_windows("^" + title + "$"), 20)
        self.assertTrue(found, f"no panel titled {title}")
        self.assertEqual(len(found), 1, f"one panel titled {title}")
        return found[0]

    def panel_gone(self, title):
        return wait_until(lambda: not self.desk.find_windows("^" + title + "$"), 20)

    def opens_in_front(self, action, title, workbench):
        """The panel opens; asked again while the workbench window is in front, the
        same panel comes to the front."""
        self.action(action)
        panel = self.panel(title)
        self.desk.run(["xdotool", "windowactivate", "--sync", workbench], timeout=10)
        wait_until(lambda: self.active_window() == workbench, 10)
        self.action(action)
        wait_until(lambda: self.active_window() == panel, 20, f"{title} did not come to the front")
        self.assertEqual(self.desk.find_windows("^" + title + "$"), [panel])
        return panel

    def assert_over(self, panel, workbench, title):
        """The panel lies entirely on screen, its centre within a quarter of the
        workbench window's size from that window's centre: over the window, wherever the
        window is, not where the window manager puts a window of its own."""
        placed = wait_until(lambda: self.desk.window_geometry(panel).get("WIDTH", 0) > 1 and
                            self.desk.window_geometry(panel), 20, f"{title} to have a place")
        main = self.desk.window_geometry(workbench)
        where = f"{title} at {placed}, the workbench window at {main}"
        for start, size in (("X", "WIDTH"), ("Y", "HEIGHT")):
            off_centre = placed[start] + placed[size] / 2 - (main[start] + main[size] / 2)
            self.assertLessEqual(abs(off_centre), main[size] / 4, where)
        self.assertTrue(placed["X"] >= 0 and placed["Y"] >= 0 and
                        placed["X"] + placed["WIDTH"] <= SCREEN_WIDTH and
                        placed["Y"] + placed["HEIGHT"] <= SCREEN_HEIGHT, "off screen: " + where)

    def notes_text(self, panel):
        """The release notes as shown: all of the text view's text, copied."""
        geometry = self.desk.window_geometry(panel)
        click = ["xdotool", "mousemove", str(geometry["X"] + geometry["WIDTH"] // 2),
                 str(geometry["Y"] + geometry["HEIGHT"] // 3), "click", "1"]
        self.desk.run(click, timeout=10)
        # Something else on the clipboard first, so an old copy cannot pass for a new
        # one. The holder stays in the foreground and ends when the copy replaces it.
        holder = self.desk.spawn(["xclip", "-quiet", "-i", "-selection", "clipboard"],
                                 stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                                 stderr=subprocess.DEVNULL)
        holder.stdin.write(b"(cleared)")
        holder.stdin.close()
        wait_until(lambda: self.clipboard() == "(cleared)", 20)
        self.desk.key("ctrl+a", "ctrl+c")

        def copied():
            text = self.clipboard()
            return text if text and text != "(cleared)" else None
        text = wait_until(copied, 20)
        self.assertTrue(text, "nothing was copied from the release notes")
        wait_until(lambda: holder.poll() is not None, 10)
        self.desk.run(click, timeout=10)  # nothing left selected
        return text

    def clipboard(self):
        result = self.desk.run(["xclip", "-o", "-selection", "clipboard"], capture_output=True,
                               text=True, timeout=10)
        return result.stdout

    def screenshot(self, panel, name, dark):
        """The panel alone, once it has painted its text in the expected look."""
        os.makedirs(ARTIFACTS, exist_ok=True)
        path = os.path.join(ARTIFACTS, name)

        def painted():
            self.desk.run(["import", "-window", panel, path], timeout=30, check=True)
            colours = subprocess.run(["identify", "-format", "%k", path], capture_output=True,
                                     text=True).stdout
            mean = subprocess.run(["convert", path, "-colorspace", "Gray", "-format",
                                   "%[fx:mean]", "info:"], capture_output=True, text=True).stdout
            return int(colours or 0) > 40 and (float(mean or 0.5) < 0.5) == dark
        wait_until(painted, 20, f"{name} never painted", interval=0.5)
        return path

    def replace_notes(self, text):
        with open(NOTES, "rb") as original:
            kept = original.read()
        self.addCleanup(self.restore_notes, kept)
        with open(NOTES, "wb") as notes:
            notes.write(text if isinstance(text, bytes) else text.encode())

    def bells(self):
        """A count of the bells rung on the display, as the listener hears them."""
        listener = self.desk.spawn([BELL_LISTENER], stdout=subprocess.PIPE, text=True)
        self.assertEqual(listener.stdout.readline().strip(), "ready")
        heard = []
        threading.Thread(target=lambda: [heard.append(1) for line in listener.stdout
                                         if line.strip() == "bell"], daemon=True).start()
        return heard

    @staticmethod
    def restore_notes(kept):
        with open(NOTES, "wb") as notes:
            notes.write(kept)

    # -- the tests -----------------------------------------------------------
    def test_a_close_asks_the_page_once_and_only_its_true_answer_closes(self):
        _, run, window = self.start()
        self.assertEqual(self.page(PROMISED_HOOK), "function")
        # A double click on the close button: two requests, one question.
        self.close_request(window, 2)
        self.wait_questions(1)
        self.hook_marker()
        self.assertEqual(len(self.questions()), 1, "the second request asked again")
        self.assertEqual(self.desk.find_windows("^衣境 "), [window], "closed before the answer")
        # False keeps the window; the next close asks again.
        self.page("window.settleClose(false); return true;")
        self.close_request(window)
        self.wait_questions(2)
        self.assertEqual(self.desk.find_windows("^衣境 "), [window])
        self.assertIsNone(run.proc.poll())
        # The promise settled later with true closes the window, the last one: the
        # application ends, and the service it found keeps running.
        self.page("window.settleClose(true); return true;")
        self.assertEqual(run.wait_exit(30), 0)
        self.assertEqual(len(self.questions()), 2)
        self.assertTrue(port_open(), "the service stopped with the launcher")
        self.assertNotIn("CRITICAL", run.log())

    def test_b_a_page_without_the_hook_closes_at_the_first_request(self):
        _, run, window = self.start()
        # Release notes that are not UTF-8 text: a beep and no panel.
        self.replace_notes(b"caf\xe9 notes\n")
        heard = self.bells()
        self.action("show-release-notes")
        wait_until(lambda: heard, 20, "no beep for unreadable notes")
        self.assertEqual(self.desk.find_windows("^版本更新说明$"), [])

        removed = post_json("__test/command", {"remove-hook": PREPARE})["id"]
        wait_until(lambda: [r for r in records("hook-removed")
                                          if r.get("command") == removed and not r["present"]], 30)
        self.close_request(window)
        self.assertEqual(run.wait_exit(30), 0)
        self.assertEqual(self.questions(), [])
        self.assertNotIn("CRITICAL", run.log())

    def test_c_ctrl_q_asks_the_page_and_false_keeps_the_application(self):
        _, run, window = self.start()
        post_json("__test/config", {"hook": PREPARE, "result": False})
        self.desk.key("ctrl+q")
        self.wait_questions(1)
        # Once the first answer is in, a second Ctrl+Q asks again.
        self.hook_marker()
        self.desk.key("ctrl+q")
        self.wait_questions(2)
        self.assertIsNone(run.proc.poll(), "the application quit against the page's answer")
        self.assertEqual(self.desk.find_windows("^衣境 "), [window])
        post_json("__test/config", {"hook": PREPARE, "result": True})
        self.desk.key("ctrl+q")
        self.assertEqual(run.wait_exit(30), 0)
        self.assertEqual(len(self.questions()), 3)
        self.assertNotIn("CRITICAL", run.log())

    def test_d_panels_open_once_come_forward_close_on_escape_and_follow_the_file(self):
        first = f"First notes {os.getpid()}\n第一版说明 <b>as is</b>\n"
        self.replace_notes(first)
        _, run, window = self.start("light")

        notes = self.opens_in_front("show-release-notes", "版本更新说明", window)
        self.screenshot(notes, "modaro-release-notes-light.png", dark=False)
        self.assertEqual(self.notes_text(notes), first)
        self.desk.key("Escape")
        self.assertTrue(self.panel_gone("版本更新说明"), "Escape left the release notes open")
        # Hidden, not dropped: shown again without reading the changed file.
        second = f"Second notes {os.getpid()}\n第二版说明\n"
        with open(NOTES, "w", encoding="utf-8") as changed:
            changed.write(second)
        self.action("show-release-notes")
        notes = self.panel("版本更新说明")
        self.assertEqual(self.notes_text(notes), first)

        # The page turns dark: the release notes follow; the About panel is built dark.
        self.set_theme("dark", window)
        self.screenshot(notes, "modaro-release-notes-dark.png", dark=True)
        about = self.opens_in_front("show-about", "关于衣境", window)
        self.screenshot(about, "modaro-about-dark.png", dark=True)
        self.desk.key("Escape")
        self.assertTrue(self.panel_gone("关于衣境"), "Escape left the About panel open")

        # Closing the workbench window takes the release notes along; the application ends.
        self.action("show-release-notes")
        self.panel("版本更新说明")
        self.close_request(window)
        self.assertTrue(self.panel_gone("版本更新说明"))
        self.assertEqual(run.wait_exit(30), 0)

        # The next start reads the file as it is now; the About panel opens light.
        post_json("__test/reset")
        run, window = self.open_workbench("light")
        about = self.opens_in_front("show-about", "关于衣境", window)
        self.screenshot(about, "modaro-about-light.png", dark=False)
        self.desk.key("Escape")
        self.assertTrue(self.panel_gone("关于衣境"))
        self.action("show-release-notes")
        self.assertEqual(self.notes_text(self.panel("版本更新说明")), second)
        self.action("quit")
        self.assertEqual(run.wait_exit(30), 0)
        self.assertNotIn("CRITICAL", run.log())

    def test_e_panels_open_over_the_workbench_window_wherever_it_is(self):
        _, _, window = self.start("dark")
        self.resize_window(window, 800, 560)
        # Two places for the window, neither of which holds the screen's centre or a
        # corner: a panel centred on the screen, or put in a corner or in the free space
        # by the window manager, lies outside the window's middle at both.
        places = ((80, 480), (1040, 40))
        for title, action in (("关于衣境", "show-about"), ("版本更新说明", "show-release-notes")):
            with self.subTest(title):
                for number, (x, y) in enumerate(places):
                    self.move_window(window, x, y)
                    # First opened, then shown again after Escape hid it.
                    self.action(action)
                    panel = self.panel(title)
                    self.assert_over(panel, window, title)
                    if action == "show-about" and number == len(places) - 1:
                        # The whole screen, once the panel has painted its text.
                        self.screenshot(panel, "modaro-about-placed-dark.png", dark=True)
                        save_screenshot(self.desk, "modaro-about-over-workbench-dark.png")
                    wait_until(lambda: self.active_window() == panel, 20, f"{title} in front")
                    self.desk.key("Escape")
                    self.assertTrue(self.panel_gone(title), f"Escape left {title} open")

    def test_f_the_about_panel_opens_over_a_workbench_window_opened_again(self):
        _, run, window = self.start()
        self.action("show-about")
        about = self.panel("关于衣境")
        wait_until(lambda: self.active_window() == about, 20, "the About panel in front")
        self.desk.key("Escape")
        self.assertTrue(self.panel_gone("关于衣境"))
        # The shooting guide, opened as the user does (a new-window link and Return),
        # keeps the application running when the workbench window closes.
        link = ("const link = document.createElement('a'); link.href = '/camera.html';"
                "link.target = '_blank'; link.textContent = 'guide'; document.body.prepend(link);"
                "link.focus(); return document.activeElement === link;")
        self.assertTrue(self.page(link))
        self.desk.run(["xdotool", "windowactivate", "--sync", window], timeout=10)
        self.desk.key("Return")
        wait_until(lambda: self.desk.find_windows("^拍摄指南$"), 30, "the shooting guide")
        self.close_request(window)
        wait_until(lambda: not self.desk.find_windows("^衣境 "), 30, "the workbench window to close")
        self.assertIsNone(run.proc.poll(), "the application ended with the guide open")
        # Launched again, the application opens a new workbench window; the About panel,
        # kept from before, opens over that one.
        post_json("__test/reset")
        self.assertEqual(self.desk.run([LAUNCHER], timeout=30).returncode, 0)
        window = self.workbench_loaded(run)
        self.resize_window(window, 800, 560)
        self.move_window(window, 80, 480)
        self.action("show-about")
        self.assertEqual(self.panel("关于衣境"), about, "the About panel was built again")
        self.assert_over(about, window, "关于衣境")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
