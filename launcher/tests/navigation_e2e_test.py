"""Navigation, preview windows, confirm dialogs and downloads through the real launcher
window and the sample workbench: a new-window link to the camera page opens the
shooting guide at its size, its link back closes it, a clicked https link reaches the
desktop's browser (a recording handler in the test's private home), other origins
stay out, and downloads land where the save dialog says or leave nothing behind.

When run as root with unshare available, the test runs in its own network
namespace, so the workbench port it uses is its own."""

import json
import os
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))


if __name__ == "__main__":
    from launcher_e2e import rerun_in_private_network
    rerun_in_private_network()

from launcher_e2e import (ARTIFACTS, HeadlessDesktop, LauncherRun, ServiceOnPort,  # noqa: E402
                          WaitTimeout, WorkbenchPort, colour_count, port_open, post_json,
                          WORKBENCH, wait_until)

GUIDE = "拍摄指南"
PREVIEW = "衣境 · 预览"
SAVE_TITLE = "存储下载的文件"
FAILED = "无法保存文件"
SAMPLE_TEXT = "Sample download from the Modaro sample workbench.\n样例下载文件。\n"


def test_call(path, body=None):
    return post_json("__test/" + path, body, timeout=5.0)


def install_recording_opener(home):
    """Makes a script in the private home the desktop's browser and file manager: it
    writes one line per URL it is handed and opens nothing."""
    log = os.path.join(home, "opened.txt")
    script = os.path.join(home, "record-open.sh")
    with open(script, "w") as out:
        out.write(f'#!/bin/sh\nprintf "%s %s\\n" "$1" "$2" >> "{log}"\n')
    os.chmod(script, 0o755)
    applications = os.path.join(home, ".local", "share", "applications")
    os.makedirs(applications, exist_ok=True)
    for name, role, types in (("modaro-test-browser", "browser",
                               "x-scheme-handler/http;x-scheme-handler/https;"),
                              ("modaro-test-files", "folder", "inode/directory;")):
        with open(os.path.join(applications, name + ".desktop"), "w") as entry:
            entry.write("[Desktop Entry]\nType=Application\nName=" + name + "\n"
                        f"Exec={script} {role} %u\nMimeType={types}\nNoDisplay=true\n")
    with open(os.path.join(home, ".config", "mimeapps.list"), "w") as defaults:
        defaults.write("[Default Applications]\n"
                       "x-scheme-handler/http=modaro-test-browser.desktop\n"
                       "x-scheme-handler/https=modaro-test-browser.desktop\n"
                       "inode/directory=modaro-test-files.desktop\n")
    return log


class NavigationEndToEnd(unittest.TestCase):
    """One launcher for the whole class; the tests run in name order."""

    @classmethod
    def setUpClass(cls):
        cls.port_turn = WorkbenchPort().__enter__()
        cls.desk = HeadlessDesktop(window_manager=True).__enter__()
        try:
            cls.opened_log = install_recording_opener(cls.desk.home)
            cls.downloads = os.path.join(cls.desk.home, "Downloads")
            os.makedirs(cls.downloads)
            cls.service = ServiceOnPort(cls.desk)
            cls.run_ = LauncherRun(cls.desk)
            wait_until(lambda: cls.records_of("loaded"), 60,
                       lambda: "the workbench page never loaded:\n" + cls.run_.log())
            cls.window = wait_until(lambda: cls.desk.find_windows("^衣境 [0-9]"), 20)[0]
        except BaseException:
            cls.tearDownClass()
            raise

    @classmethod
    def tearDownClass(cls):
        if hasattr(cls, "run_"):
            if cls.run_.proc.poll() is not None:
                print(f"ModaroLauncher ended early ({cls.run_.proc.returncode}):\n{cls.run_.log()}")
            cls.run_.close()
        if hasattr(cls, "service"):
            cls.service.stop()
        if hasattr(cls, "desk"):
            cls.desk.__exit__(None, None, None)
        wait_until(lambda: not port_open(), 10)
        if hasattr(cls, "port_turn"):
            cls.port_turn.__exit__()

    # -- helpers -------------------------------------------------------------
    @classmethod
    def records_of(cls, event=None, page=None):
        return [r for r in test_call("records")
                if (event is None or r.get("event") == event)
                and (page is None or r.get("page") == page)]

    def command(self, command, target="main", timeout=30, event=None):
        """Queues a command for a page and returns what the page recorded for it."""
        command_id = test_call("command", dict(command, target=target))["id"]
        found = wait_until(lambda: [r for r in self.records_of()
                                  if r.get("command") == command_id
                                  and (event is None or r.get("event") == event)], timeout)
        self.assertTrue(found, f"no page ran {command}")
        return found[0]

    def main_location(self):
        return self.command({"evaluate": "return location.href"})["value"]

    def opened(self):
        try:
            with open(self.opened_log) as log:
                return log.read().splitlines()
        except FileNotFoundError:
            return []

    def wait_window(self, title, gone=False, timeout=30, pattern=None):
        pattern = pattern or "^" + title + "$"
        if gone:
            wait_until(lambda: not self.desk.find_windows(pattern), timeout, f"{title} stays open")
            return None
        found = wait_until(lambda: self.desk.find_windows(pattern), timeout)
        self.assertTrue(found, f"no window {title}")
        # Keys typed before the window is drawn are lost: wait for more than its background.
        shot = os.path.join(self.desk.home, "window.png")

        def painted():
            self.desk.run(["import", "-window", found[0], shot], timeout=30)
            return colour_count(shot) > 40
        wait_until(painted, timeout, f"{title} never drawn", interval=0.5)
        return found[0]

    def loads_of(self, page):
        return len(self.records_of("loaded", page=page))

    def press_link(self, href, target=None, window=None):
        """Follows a link as the user does, with the Return key on it: the engine opens
        new windows only for a user's gesture."""
        make = """
            const link = document.createElement("a");
            link.href = HREF;
            if (TARGET) { link.target = TARGET; }
            link.textContent = "test link";
            document.body.prepend(link);
            link.focus();
            return document.activeElement === link;
        """.replace("HREF", json.dumps(href)).replace("TARGET", json.dumps(target))
        self.assertTrue(self.command({"evaluate": make}, event="evaluated")["value"])
        self.desk.run(["xdotool", "windowactivate", "--sync", window or self.window], timeout=10)
        self.desk.key("Return")

    def open_guide(self):
        loads = self.loads_of("camera")
        self.press_link("/camera.html", "_blank")
        window = self.wait_window(GUIDE)
        wait_until(lambda: self.loads_of("camera") > loads, 30)
        return window

    def save_as(self, path):
        """Answers the save dialog with the path typed into its name field."""
        dialog = self.wait_window(SAVE_TITLE)
        self.desk.run(["xdotool", "windowactivate", "--sync", dialog], timeout=10)
        self.desk.key("ctrl+a")
        self.desk.type_text(path)
        self.desk.key("Return")
        self.wait_window(SAVE_TITLE, gone=True)

    def screenshot_window(self, window, name):
        """Saves the window for people to look at, once the page's text is drawn (the
        empty page and the bar alone show a few hundred colours, text over a thousand)."""
        os.makedirs(ARTIFACTS, exist_ok=True)
        path = os.path.join(ARTIFACTS, name)
        wait_until(lambda: self.desk.run(["import", "-window", window, path],
                                                       timeout=30).returncode == 0
                                 and colour_count(path) > 700, 30, f"{name}: the page was never drawn", interval=0.5)
        return path

    def screenshot_dialog(self, before, place, name):
        """Saves the screen for people to look at once the dialog at place is drawn: its
        own background then covers most of its area, where a window not drawn yet shows
        the page beneath it as it was before the dialog opened."""
        os.makedirs(ARTIFACTS, exist_ok=True)
        path = os.path.join(ARTIFACTS, name)
        area = f"{place['WIDTH']}x{place['HEIGHT']}+{place['X']}+{place['Y']}"

        def commonest_colour(image):
            shown = self.desk.run(["convert", image, "-crop", area, "-format", "%c",
                                   "histogram:info:-"], capture_output=True, text=True,
                                  timeout=30).stdout
            count, colour = max((int(line.split(":")[0]), line.split()[2])
                                for line in shown.splitlines() if ":" in line)
            return colour, count / (place["WIDTH"] * place["HEIGHT"])
        page_colour, _ = commonest_colour(before)

        def drawn():
            colour, share = commonest_colour(self.desk.screenshot(path))
            return colour != page_colour and share > 0.5
        wait_until(drawn, 30, f"{name}: the dialog to be drawn", interval=0.5)
        return path

    # -- the tests -----------------------------------------------------------
    def test_1_a_new_window_link_to_the_camera_page_opens_the_shooting_guide(self):
        guide = self.open_guide()
        geometry = self.desk.window_geometry(guide)
        self.assertEqual((geometry["WIDTH"], geometry["HEIGHT"]), (1080, 860))
        camera = [r for r in self.records_of("loaded", page="camera")][-1]
        self.assertEqual(camera["href"], WORKBENCH + "camera.html")
        self.screenshot_window(guide, "preview-guide-dark.png")
        # The page asks for light: the guide's bar follows.
        self.command({"set-preferences": {"theme": "light", "language": "zh-CN"}})
        wait_until(lambda: self.colour_of(guide, 40, 12) > 200, 20)
        self.screenshot_window(guide, "preview-guide-light.png")
        self.command({"set-preferences": {"theme": "dark", "language": "zh-CN"}})
        wait_until(lambda: self.colour_of(guide, 40, 12) < 80, 20)

        # Any other workbench page opens as a preview too.
        self.press_link(WORKBENCH + "index.html?as=second", "_blank")
        second = self.wait_window(PREVIEW)
        wait_until(lambda: self.loads_of("second"), 30)
        # Closed as the user does, through the window manager.
        self.desk.run(["xdotool", "windowactivate", "--sync", second], timeout=10)
        self.desk.key("alt+F4")
        self.wait_window(PREVIEW, gone=True)
        # A new window elsewhere opens nothing (and no browser for http).
        windows = len(self.desk.find_windows("."))
        self.press_link("http://127.0.0.1:9787/", "_blank")
        self.assertEqual(self.main_location(), WORKBENCH)
        self.assertEqual(len(self.desk.find_windows(".")), windows)
        self.assertEqual(self.opened(), [])

    def colour_of(self, window, dx, dy):
        """The grey level at (dx, dy) of the window."""
        shot = os.path.join(self.desk.home, "colour.png")
        self.desk.run(["import", "-window", window, shot], timeout=30)
        result = self.desk.run(["convert", shot, "-crop", f"1x1+{dx}+{dy}", "-colorspace", "Gray",
                                "-format", "%[fx:int(255*r+.5)]", "info:"],
                               capture_output=True, text=True, timeout=30)
        return int(result.stdout or -1)

    def test_2_a_preview_page_reaches_no_native_code(self):
        messages = ["modaroPreferencesChanged", "modaroShareProject", "modaroCardReady",
                    "modaroPickImportFolders", "modaroPickImportPhotos",
                    "modaroChooseProjectFolder", "modaroCameraCardPreference"]
        for name in messages:
            outcome = self.command({"post": name, "body": {"theme": "light", "language": "en"}},
                                   target="camera")
            self.assertEqual(outcome["event"], "post-threw", (name, outcome))
        outcome = self.command({"evaluate": "return typeof window.webkit"}, target="camera")
        self.assertEqual(outcome["value"], "undefined")
        # The workbench page's own bridge still answers.
        reply = self.command({"post": "modaroCameraCardPreference", "body": None})
        self.assertEqual(reply["event"], "reply")

    def test_3_the_camera_pages_link_back_closes_the_guide(self):
        self.wait_window(GUIDE)
        main_loads = self.loads_of("main")
        self.command({"evaluate": "document.getElementById('back').click(); return true"},
                     target="camera")
        self.wait_window(GUIDE, gone=True)
        active = self.desk.run(["xdotool", "getactivewindow"], capture_output=True, text=True,
                               timeout=10).stdout.strip()
        self.assertEqual(active, self.window)
        self.assertEqual(self.main_location(), WORKBENCH)
        self.assertEqual(self.loads_of("main"), main_loads)
        # The same link in the workbench window is an ordinary navigation.
        self.command({"click-link": {"href": "/"}}, event="clicking")
        wait_until(lambda: self.loads_of("main") > main_loads, 30)

    def test_4_https_goes_to_the_browser_and_other_origins_stay_out(self):
        loads = self.loads_of("main")
        # By script, https does nothing; http elsewhere and other schemes do nothing.
        self.command({"navigate": "https://example.com/by-script"}, event="navigating")
        for href in ("http://example.com/", "http://127.0.0.1:9787/", "mailto:a@example.com",
                     "file:///etc/hostname"):
            self.command({"click-link": {"href": href}}, event="clicking")
        self.command({"click-link": {"href": "https://example.com/look"}}, event="clicking")
        self.press_link("https://example.com/new", "_blank")
        wait_until(lambda: len(self.opened()) >= 2, 30, self.opened())
        self.assertEqual(self.opened(), ["browser https://example.com/look",
                                         "browser https://example.com/new"])
        # The window kept its page all along.
        self.assertEqual(self.main_location(), WORKBENCH)
        self.assertEqual(self.loads_of("main"), loads)
        self.assertEqual(self.desk.find_windows("^" + PREVIEW + "$"), [])
        # A frame of another origin does not load either (it stays on its empty page).
        self.command({"add-frame": "http://localhost:9786/camera.html?as=cross"})
        self.command({"add-frame": WORKBENCH + "camera.html?as=same"})
        wait_until(lambda: self.loads_of("same"), 30)
        frames = self.command({"evaluate": """
            return [...document.querySelectorAll("iframe")].map((f) => {
                try { return f.contentWindow.location.href; } catch (e) { return "other origin"; }
            });"""})
        self.assertEqual(frames["value"], ["about:blank", WORKBENCH + "camera.html?as=same"])
        self.assertEqual(self.loads_of("cross"), 0)

    def test_5_downloads_land_where_chosen(self):
        before = self.opened()
        # Cancelled in the save dialog: nothing is saved, nothing reported.
        self.command({"click-link": {"href": "/download/sample.txt"}}, event="clicking")
        dialog = self.wait_window(SAVE_TITLE)
        self.desk.run(["xdotool", "windowactivate", "--sync", dialog], timeout=10)
        self.desk.key("Escape")
        self.wait_window(SAVE_TITLE, gone=True)

        # Saved: the file lands where chosen and its folder opens once. Only the name
        # is typed: the dialog starts in the download folder.
        target = os.path.join(self.downloads, "saved sample.txt")
        self.command({"click-link": {"href": "/download/sample.txt"}}, event="clicking")
        self.save_as(os.path.basename(target))
        wait_until(lambda: len(self.opened()) > len(before), 30, self.run_.log()[-3000:])
        with open(target, encoding="utf-8") as saved:
            self.assertEqual(saved.read(), SAMPLE_TEXT)
        shown = self.opened()[len(before):]
        self.assertEqual(len(shown), 1, shown)
        self.assertRegex(shown[0], "^folder (file://)?" + self.downloads + "/?$")
        self.assertEqual(os.listdir(self.downloads), ["saved sample.txt"])
        self.assertEqual(self.desk.find_windows("^" + FAILED + "$"), [])
        self.assertEqual(self.main_location(), WORKBENCH)

    def test_6_a_download_that_ends_half_way_leaves_no_file(self):
        # Reset by the service, and closed in good order before the announced end
        # (which the engine alone would take for a finished download).
        for name in ("broken.bin", "truncated.bin"):
            before = (self.opened(), sorted(os.listdir(self.downloads)))
            self.command({"click-link": {"href": "/download/" + name}}, event="clicking")
            self.save_as(os.path.join(self.downloads, name))
            found = wait_until(lambda: self.desk.find_windows("^" + FAILED + "$"), 30)
            self.assertTrue(found, (name, os.listdir(self.downloads), self.run_.log()[-3000:]))
            alert = self.wait_window(FAILED)
            self.assertEqual((self.opened(), sorted(os.listdir(self.downloads))), before, name)
            self.desk.run(["xdotool", "windowactivate", "--sync", alert], timeout=10)
            self.desk.key("Return")
            self.wait_window(FAILED, gone=True)
        self.assertEqual(self.main_location(), WORKBENCH)

    def test_7_confirm_dialogs_answer_ok_and_cancel(self):
        for key, wanted in (("Return", True), ("Escape", False)):
            command_id = test_call("command", {"confirm": f"删除项目？ {key}",
                                               "target": "main"})["id"]
            dialog = self.wait_window(f"删除项目？ {key}")
            self.desk.run(["xdotool", "windowactivate", "--sync", dialog], timeout=10)
            self.desk.key(key)
            found = wait_until(lambda: [r for r in self.records_of("confirmed")
                                      if r.get("command") == command_id], 30)
            self.assertTrue(found)
            self.assertEqual(found[0]["value"], wanted, key)

    def test_7a_a_huge_confirm_stays_on_screen_and_is_answered(self):
        # A word of 10 000 letters, and a million characters in lines of words: the
        # dialog shows the start of each, fits the screen with its buttons, and answers.
        messages = (("no-spaces", "'巨大确认' + 'x'.repeat(9996)"),
                    ("million", "'巨大确认' + ('确认这一行文字 '.repeat(12) + '\\n').repeat(10417)"))
        before = self.desk.screenshot(os.path.join(self.desk.home, "before-confirm.png"))
        for name, message in messages:
            for key, wanted in (("Return", True), ("Escape", False)):
                ask = f"const text = {message}; return [text.length, confirm(text)];"
                command_id = test_call("command", {"evaluate": ask, "target": "main"})["id"]
                dialog = self.wait_window(name, pattern="^巨大确认", timeout=60)
                place = self.desk.window_geometry(dialog)
                on_screen = (place["X"] >= 0 and place["Y"] >= 0
                             and place["X"] + place["WIDTH"] <= self.desk.width
                             and place["Y"] + place["HEIGHT"] <= self.desk.height)
                self.assertTrue(on_screen, (name, place))
                if key == "Return":
                    self.screenshot_dialog(before, place, f"confirm-huge-{name}.png")
                self.desk.run(["xdotool", "windowactivate", "--sync", dialog], timeout=10)
                self.desk.key(key)
                found = wait_until(lambda: [r for r in self.records_of("evaluated")
                                            if r.get("command") == command_id], 60,
                                   f"the page's answer to the {name} confirm")
                length, answer = found[0]["value"]
                self.assertGreaterEqual(length, 10_000 if name == "no-spaces" else 1_000_000)
                self.assertEqual(answer, wanted, (name, key))
                self.wait_window(name, gone=True, pattern="^巨大确认")

    def test_8_a_file_input_gets_the_chosen_file(self):
        photos = os.path.join(self.desk.home, "photos")
        os.makedirs(photos, exist_ok=True)
        for name in ("look 1.jpg", "look 2.jpg"):
            with open(os.path.join(photos, name), "wb") as photo:
                photo.write(b"\xff\xd8\xff\xd9")
        make = """
            const input = document.createElement("input");
            input.type = "file";
            input.multiple = true;
            input.addEventListener("change", () => window.modaroSample.record(
                {event: "files", names: [...input.files].map((file) => file.name)}));
            document.body.prepend(input);
            input.focus();
            return document.activeElement === input;
        """
        self.assertTrue(self.command({"evaluate": make}, event="evaluated")["value"])
        self.desk.run(["xdotool", "windowactivate", "--sync", self.window], timeout=10)
        self.desk.key("space")
        chooser = self.wait_window("选择文件")
        # Keys typed while the location entry is still being set up can be lost on a
        # loaded machine: type the path again while the chooser stays open.
        for _ in range(3):
            self.desk.run(["xdotool", "windowactivate", "--sync", chooser], timeout=10)
            self.desk.key("ctrl+l")
            self.desk.key("ctrl+a")
            self.desk.type_text(os.path.join(photos, "look 2.jpg"))
            self.desk.key("Return")
            try:
                wait_until(lambda: not self.desk.find_windows("^选择文件$"), 10,
                           "the chooser to take the typed path")
                break
            except WaitTimeout:
                continue
        shot = self.desk.screenshot(os.path.join(ARTIFACTS, "file-input-chooser.png"))
        found = wait_until(lambda: self.records_of("files"), 30)
        self.assertTrue(found, shot)
        self.assertEqual(found[0]["names"], ["look 2.jpg"])
        self.wait_window("选择文件", gone=True)
        os.remove(shot)

    def test_9_a_scripted_window_open_opens_its_preview(self):
        # No key or click: the page opens windows from a fetch's answer and a timer.
        # The other origins come first, so that once the guide is up they have had
        # their turn.
        script = """
            await fetch("/api/health");
            await new Promise((done) => setTimeout(done, 100));
            const others = [window.open("https://127.0.0.1:9787/"),
                            window.open("http://localhost:9786/camera.html")];
            window.open("/camera.html?as=scripted");
            return others.map((opened) => opened === null);
        """
        windows, opened = len(self.desk.find_windows(".")), self.opened()
        outcome = self.command({"evaluate": script}, event="evaluated")
        self.assertEqual(outcome["value"], [True, True])
        guide = self.wait_window(GUIDE)
        wait_until(lambda: self.loads_of("scripted"), 30)
        self.assertEqual(self.records_of("loaded", page="scripted")[-1]["href"],
                         WORKBENCH + "camera.html?as=scripted")
        self.assertEqual(len(self.desk.find_windows(".")), windows + 1)
        self.assertEqual(self.opened(), opened)
        self.desk.run(["xdotool", "windowactivate", "--sync", guide], timeout=10)
        self.desk.key("alt+F4")
        self.wait_window(GUIDE, gone=True)


if __name__ == "__main__":
    unittest.main(verbosity=2)
