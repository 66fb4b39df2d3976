"""The script bridge through the real launcher window: the sample workbench page
posts every message from the main frame and from places that must not reach native
code (frames, another page), switches its language and appearance, and a fake
settings portal turns the system dark.

When run as root with unshare available, the test runs in its own network
namespace, so the workbench port it uses is its own."""

import configparser
import json
import os
import subprocess
import unittest
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))


if __name__ == "__main__":
    from launcher_e2e import rerun_in_private_network
    rerun_in_private_network()

from launcher_e2e import (ARTIFACTS, SERVICE_FOLDER, HeadlessDesktop, ServiceOnPort,  # noqa: E402
                          WorkbenchPort, open_workbench, port_open, wait_until)

SCREENSHOTS = os.environ.get("MODARO_BRIDGE_SCREENSHOTS", ARTIFACTS)
os.makedirs(SCREENSHOTS, exist_ok=True)
OTHER_PORT = 9787
PLAIN = ["modaroPreferencesChanged", "modaroShareProject", "modaroCardReady",
         "modaroPickImportFolders", "modaroPickImportPhotos"]
WITH_REPLY = ["modaroChooseProjectFolder", "modaroCameraCardPreference"]
FORBIDDEN = [("modaroPreferencesChanged", {"theme": "light", "language": "en"}),
             ("modaroCameraCardPreference", False),
             ("modaroChooseProjectFolder", {"purpose": "save-project"}),
             ("modaroShareProject", {"path": "/tmp"}), ("modaroCardReady", None),
             ("modaroPickImportFolders", {"category": "look"}),
             ("modaroPickImportPhotos", {"category": "look"})]
USE_MAIN_WINDOW = {"zh": "请在衣境主窗口中操作。", "en": "Use the main Modaro window."}
# Title bar colours of the two looks (see the title bar style): dark and light.
DARK_BAR = (38, 41, 48)
LIGHT_BAR = (245, 247, 250)
# The sample page's background in its two looks.
DARK_PAGE = (30, 31, 34)
LIGHT_PAGE = (246, 245, 243)


def test_call(port, path, body=None, timeout=5.0):
    request = urllib.request.Request(f"http://127.0.0.1:{port}/__test/{path}",
                                     data=json.dumps({} if body is None else body).encode(),
                                     headers={"Content-Type": "application/json"}, method="POST")
    with urllib.request.urlopen(request, timeout=timeout) as answer:
        return json.loads(answer.read().decode())


class BridgeEndToEnd(unittest.TestCase):
    """One launcher for the whole class; the tests run in name order and each starts
    from the state the previous one left (Chinese, dark, then English, light...)."""

    @classmethod
    def setUpClass(cls):
        # Outside a private network the workbench port is shared: take turns on it.
        if not os.environ.get("MODARO_BRIDGE_E2E_NETNS"):
            cls.port_turn = WorkbenchPort().__enter__()
        for port in (9786, OTHER_PORT):
            if port_open(port):
                cls.tearDownClass()
                raise unittest.SkipTest(f"port {port} is taken by another program")
        cls.desk = HeadlessDesktop(window_manager=True).__enter__()
        try:
            cls.portal = cls.desk.spawn(["/usr/bin/python3", os.path.join(HERE, "bridge_fake_portal.py"),
                                         "light"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        text=True)
            if cls.portal.stdout.readline().strip() != "ready":
                raise RuntimeError("the fake settings portal did not start")
            cls.service = ServiceOnPort(cls.desk)
            cls.other_log = open(os.path.join(cls.desk.home, "other-service.log"), "w")
            cls.other = cls.desk.spawn(["/usr/bin/python3", "-B", "-u",
                                        os.path.join(SERVICE_FOLDER, "app.py"), "--port",
                                        str(OTHER_PORT), "--test-endpoints"],
                                       stdout=cls.other_log, stderr=subprocess.STDOUT,
                                       cwd=SERVICE_FOLDER)
            wait_until(lambda: port_open(OTHER_PORT), 15, "the second sample service did not start")
            cls.run_, cls.window = open_workbench(cls.desk, cls.records_of)
            # The whole matrix runs with the shooting guide open in a preview window,
            # opened as the user does (the engine opens windows only for a gesture):
            # the Return key on a focused new-window link.
            focus = test_call(9786, "command", {"evaluate": """
                const link = document.createElement("a");
                link.href = "/camera.html";
                link.target = "_blank";
                link.textContent = "guide";
                document.body.prepend(link);
                link.focus();
                return document.activeElement === link;"""})["id"]
            wait_until(lambda: [r for r in cls.records_of("evaluated")
                                     if r.get("command") == focus and r.get("value")], 30, "the page did not focus the guide's link")
            cls.desk.run(["xdotool", "windowactivate", "--sync", cls.window], timeout=10)
            cls.desk.key("Return")
            wait_until(lambda: cls.records_of("loaded", page="camera"), 60,
                       lambda: "the shooting guide never loaded:\n" + cls.run_.log())
            cls.preview = wait_until(lambda: cls.desk.find_windows("^拍摄指南$"), 20)[0]
        except BaseException:
            cls.tearDownClass()
            raise

    @classmethod
    def tearDownClass(cls):
        for name in ("run_",):
            if hasattr(cls, name):
                getattr(cls, name).close()
        if hasattr(cls, "portal"):
            cls.portal.stdin.close()
        if hasattr(cls, "service"):
            cls.service.stop()
        if hasattr(cls, "desk"):
            cls.desk.__exit__(None, None, None)
        if hasattr(cls, "other_log"):
            cls.other_log.close()
        if hasattr(cls, "port_turn"):
            cls.port_turn.__exit__()

    # -- helpers -------------------------------------------------------------
    @classmethod
    def records_of(cls, event=None, port=9786, page=None):
        records = test_call(port, "records")
        return [r for r in records if (event is None or r.get("event") == event)
                and (page is None or r.get("page") == page)]

    def command(self, command, port=9786, timeout=30):
        """Queues a command for a page and returns what the page recorded for it."""
        command_id = test_call(port, "command", command)["id"]
        found = wait_until(lambda: [r for r in self.records_of(port=port)
                                  if r.get("command") == command_id], timeout)
        self.assertTrue(found, f"no page ran {command}")
        return found[0]

    def post(self, name, body, target="main", port=9786):
        return self.command({"post": name, "body": body, "target": target}, port=port)

    def preferences(self):
        parser = configparser.ConfigParser(interpolation=None)
        parser.optionxform = str
        parser.read(os.path.join(self.desk.home, ".config", "com.nimbra.Modaro", "preferences.ini"))
        return dict(parser["Preferences"]) if parser.has_section("Preferences") else {}

    def window_title(self):
        result = self.desk.run(["xdotool", "getwindowname", self.window], capture_output=True,
                               text=True, timeout=10)
        return result.stdout.strip()

    def colour_at(self, shot, dx, dy):
        """The colour at (dx, dy) from the window's top left corner, in the screenshot."""
        geometry = self.desk.window_geometry(self.window)
        x, y = geometry["X"] + dx, geometry["Y"] + dy
        result = subprocess.run(["convert", shot, "-crop", f"1x1+{x}+{y}", "-depth", "8",
                                 "-format", "%[fx:int(255*r+.5)] %[fx:int(255*g+.5)] "
                                 "%[fx:int(255*b+.5)]", "info:"],
                                capture_output=True, text=True, check=True)
        return tuple(int(v) for v in result.stdout.split())

    def title_bar_colour(self, shot):
        return self.colour_at(shot, 40, 12)

    def page_colour(self, shot):
        return self.colour_at(shot, 40, 400)

    def wait_for_look(self, bar, page, name):
        """Waits until the title bar and the page (which repaints on its own time)
        both show their colours; the last screenshot stays under name."""
        path = os.path.join(SCREENSHOTS, name)

        def near(actual, wanted):
            return all(abs(a - b) <= 6 for a, b in zip(actual, wanted))

        def shows():
            self.desk.screenshot(path)
            return near(self.title_bar_colour(path), bar) and near(self.page_colour(path), page)
        wait_until(shows, 20, lambda: f"never bar {bar} and page {page}; last bar {self.title_bar_colour(path)}, "
                        f"page {self.page_colour(path)}", interval=0.3)
        return path

    def assert_untouched(self, state):
        self.assertEqual(self.preferences(), state)
        self.assertRegex(self.window_title(), "^衣境 ")

    # -- the tests -----------------------------------------------------------
    def test_1_every_message_from_the_main_frame(self):
        self.assertNotIn("ShowCameraCardImport", self.preferences())
        card = [self.post("modaroCameraCardPreference", body)
                for body in (None, False, None, True, "false", {"on": True})]
        self.assertEqual([(r["event"], r.get("value", r.get("error"))) for r in card],
                         [("reply", True), ("reply", False), ("reply", False), ("reply", True),
                          ("rejected", "存储卡导入设置无效。"), ("rejected", "存储卡导入设置无效。")])
        self.assertEqual(self.preferences().get("ShowCameraCardImport"), "true")

        folder = [self.post("modaroChooseProjectFolder", body)
                  for body in ({}, {"initial": "/tmp"}, {"purpose": "export"})]
        self.assertEqual([(r["event"], r.get("error")) for r in folder],
                         [("rejected", "请在衣境主窗口中选择文件夹。"),
                          ("rejected", "请在衣境主窗口中选择文件夹。"),
                          ("rejected", "未知的文件夹选择操作。")])

        for name, body in (("modaroShareProject", {"path": "/tmp/p", "anchor": [1, 2, 3, 4]}),
                           ("modaroCardReady", None),
                           ("modaroPickImportFolders", {"category": "mixed", "page": "intake"}),
                           ("modaroPickImportPhotos", {"category": "look", "skip_automatic": 1})):
            self.assertEqual(self.post(name, body)["event"], "reply", name)
        # Each message with reply is answered exactly once.
        replies = [r for r in self.records_of() if r.get("name") in WITH_REPLY]
        self.assertEqual(len(replies), 9)

    def test_1a_a_preview_page_cannot_reach_native_code(self):
        before = self.preferences()
        self.assertEqual(self.desk.find_windows("^拍摄指南$"), [self.preview])
        for message, body in FORBIDDEN:
            outcome = self.post(message, body, target="camera")
            self.assertEqual(outcome["event"], "post-threw", (message, outcome))
        outcome = self.command({"evaluate": "return typeof window.webkit", "target": "camera"})
        self.assertEqual(outcome["value"], "undefined")
        self.assert_untouched(before)

    def test_2_frames_and_other_pages_cannot_reach_native_code(self):
        before = self.preferences()
        # A frame of another origin is never loaded: the navigation policy refuses it,
        # and it stays on its empty document. So neither it nor the script-less
        # children of a failed <object> inside it can reach the bridge.
        self.command({"add-frame": "http://localhost:9786/camera.html?as=cross"})
        self.command({"add-frame": "http://127.0.0.1:9786/camera.html?as=same"})
        wait_until(lambda: self.records_of("loaded", page="same"), 30)
        frames = self.command({"evaluate": """
            return [...document.querySelectorAll("iframe")].map((f) => {
                try { return f.contentWindow.location.href; } catch (e) { return "other origin"; }
            });"""})
        self.assertEqual(frames["value"], ["about:blank", "http://127.0.0.1:9786/camera.html?as=same"])
        self.assertEqual(self.records_of("loaded", page="cross"), [])
        for message, body in FORBIDDEN:
            outcome = self.post(message, body, target="same")
            self.assertEqual(outcome["event"], "post-threw", (message, outcome))

        # A frame that builds its own window.webkit, or fires the relay's own event,
        # reaches nothing.
        forge = """
            window.webkit = {messageHandlers: {modaroCameraCardPreference: {postMessage: () => Promise.resolve("forged")}}};
            document.dispatchEvent(new CustomEvent("modaro-bridge-request", {detail: JSON.stringify(
                {id: 1, name: "modaroPreferencesChanged", body: {theme: "light", language: "en"}})}));
            return "done";
        """
        self.assertEqual(self.command({"evaluate": forge, "target": "same"})["event"], "evaluated")

        # A page on another port never replaces the workbench page: the navigation is
        # refused and the window keeps its page.
        loads = len(self.records_of("loaded"))
        self.command({"navigate": f"http://127.0.0.1:{OTHER_PORT}/?as=other"})
        where = self.command({"evaluate": "return location.href"})
        self.assertEqual(where["value"], "http://127.0.0.1:9786/")
        self.assertEqual(self.records_of("loaded", port=OTHER_PORT), [])
        self.assertEqual(len(self.records_of("loaded")), loads)
        self.assert_untouched(before)

    def test_3_a_main_page_script_cannot_replace_the_bridge(self):
        script = """
            const before = window.webkit;
            try { window.webkit = {messageHandlers: {}}; } catch (error) {}
            let defined = true;
            try { Object.defineProperty(window, "webkit", {value: {}}); } catch (error) { defined = false; }
            const handler = window.webkit.messageHandlers.modaroCameraCardPreference;
            try { handler.postMessage = () => Promise.resolve("forged"); } catch (error) {}
            return {same: window.webkit === before, defined, frozen: Object.isFrozen(handler),
                    reply: await handler.postMessage(null)};
        """
        outcome = self.command({"evaluate": script})
        self.assertEqual(outcome["value"], {"same": True, "defined": False, "frozen": True,
                                            "reply": True})

    def test_4_english_and_light_follow_the_page(self):
        self.wait_for_look(DARK_BAR, DARK_PAGE, "bridge-start-dark.png")
        self.command({"set-preferences": {"theme": "light", "language": "en"}})
        wait_until(lambda: self.window_title().startswith("Modaro "), 20, self.window_title())
        wait_until(lambda: self.preferences().get("WorkbenchLanguagePreference") == "en", 30)
        prefs = self.preferences()
        self.assertEqual((prefs["WorkbenchAppearancePreference"], prefs["WorkbenchLanguagePreference"]),
                         ("light", "en"))
        self.wait_for_look(LIGHT_BAR, LIGHT_PAGE, "bridge-english-light.png")
        # Replies now speak English.
        self.assertEqual(self.post("modaroCameraCardPreference", "on")["error"],
                         "Invalid camera card import preference.")
        self.assertEqual(self.post("modaroChooseProjectFolder", {})["error"],
                         "Choose a folder from the main Modaro window.")
        # The page reports an unknown theme or language: nothing changes.
        self.command({"set-preferences": {"theme": "sepia", "language": "en"}})
        self.command({"set-preferences": {"theme": "light", "language": "zh"}})
        self.assertEqual(self.preferences(), prefs)
        self.assertTrue(self.window_title().startswith("Modaro "))

    def test_5_the_system_turns_dark(self):
        self.command({"set-preferences": {"theme": "system", "language": "en"}})
        wait_until(lambda: self.preferences().get("WorkbenchAppearancePreference")
                                 == "system", 30)
        # Following the system, which is light: the page is told at once.
        wait_until(lambda: [r for r in self.records_of("hook")
                                          if r["name"] == "modaroSetSystemAppearance"
                                          and r["args"] == ["light"]], 20)
        self.wait_for_look(LIGHT_BAR, LIGHT_PAGE, "bridge-system-light.png")
        self.portal.stdin.write("dark\n")
        self.portal.stdin.flush()
        self.assertEqual(self.portal.stdout.readline().strip(), "switched dark")
        wait_until(lambda: [r for r in self.records_of("hook")
                                          if r["name"] == "modaroSetSystemAppearance"
                                          and r["args"] == ["dark"]], 20)
        self.wait_for_look(DARK_BAR, DARK_PAGE, "bridge-system-dark.png")

    def test_6_a_system_change_leaves_a_fixed_theme_alone(self):
        self.command({"set-preferences": {"theme": "light", "language": "en"}})
        self.wait_for_look(LIGHT_BAR, LIGHT_PAGE, "bridge-light-again.png")
        calls = len([r for r in self.records_of("hook") if r["name"] == "modaroSetSystemAppearance"])
        self.portal.stdin.write("light\n")
        self.portal.stdin.flush()
        self.assertEqual(self.portal.stdout.readline().strip(), "switched light")
        self.portal.stdin.write("dark\n")
        self.portal.stdin.flush()
        self.assertEqual(self.portal.stdout.readline().strip(), "switched dark")
        wait_until(lambda: len([r for r in self.records_of("hook")
                                              if r["name"] == "modaroSetSystemAppearance"]) >= calls + 2, 20)
        # The page follows its own light theme and the bar stays light.
        self.wait_for_look(LIGHT_BAR, LIGHT_PAGE, "bridge-light-system-dark.png")


if __name__ == "__main__":
    unittest.main(verbosity=2)
