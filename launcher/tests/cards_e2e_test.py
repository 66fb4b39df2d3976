"""Camera cards and the page's pickers through the real launcher window: ext4 images
loop-mounted while the launcher runs, the sample workbench page, and GTK's own file
choosers and questions driven with xdotool.

Needs root (mount and loop devices). There is no udisks here to report a drive as
removable, so each card is mounted at a folder whose name starts with "ipod": GIO's
Unix mount monitor guesses such mounts ejectable (g_mount_can_eject), a real answer
of the platform, with nothing in the launcher knowing about tests. Everything else
(the mount events, the DCIM check, the file system) is real.

Run as root with unshare available, the test uses its own network namespace, so
the workbench port is its own."""

import json
import os
import shutil
import subprocess
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))


if __name__ == "__main__":
    from launcher_e2e import rerun_in_private_network
    rerun_in_private_network()

from launcher_e2e import (ARTIFACTS, HeadlessDesktop, ServiceOnPort, WorkbenchPort,  # noqa: E402
                          colour_count, open_workbench, post_json, wait_until)

ATSPI_TEXTS = os.path.join(HERE, "..", "..", "tools", "testkit", "picker_atspi_texts.py")
SCREENSHOTS = os.environ.get("MODARO_CARDS_SCREENSHOTS", ARTIFACTS)
os.makedirs(SCREENSHOTS, exist_ok=True)
TITLES = {
    "card": {"zh": "从存储卡导入照片", "en": "Import Photos from Card"},
    "category": {"zh": "选择导入类别", "en": "Choose Import Category"},
    "pick": {"zh": "选择照片和文件夹", "en": "Choose Photos and Folders"},
    "import-folder": {"zh": "选择照片所在的文件夹", "en": "Choose a Photo Folder"},
    "save-project": {"zh": "选择项目存放位置", "en": "Choose a Project Location"},
}


def can_mount():
    return os.geteuid() == 0 and shutil.which("mkfs.ext4") and os.path.exists("/dev/loop-control")


class Card:
    """An ext4 image with DCIM/100TEST and a file named after the card directly in
    DCIM, mounted on a loop device under /media."""

    def __init__(self, workdir, name):
        self.name = name
        self.image = os.path.join(workdir, f"{name}.img")
        self.root = f"/media/ipod-modaro-{os.getpid()}-{name}"
        self.mounted = False
        subprocess.run(["truncate", "-s", "8M", self.image], check=True)
        tree = os.path.join(workdir, f"{name}-tree")
        os.makedirs(os.path.join(tree, "DCIM", "100TEST"))
        for file in (f"DCIM/{name}.JPG", "DCIM/100TEST/IMG_0001.CR3", "DCIM/100TEST/IMG_0002.HEIC"):
            with open(os.path.join(tree, file), "wb") as out:
                out.write(b"\xff\xd8\xff\xe0 test photo")
        subprocess.run(["mkfs.ext4", "-q", "-L", name[:16], "-d", tree, self.image], check=True)
        shutil.rmtree(tree)

    def mount(self):
        os.makedirs(self.root, exist_ok=True)
        subprocess.run(["mount", "-o", "loop,ro", self.image, self.root], check=True)
        self.mounted = True

    def unmount(self):
        if self.mounted:
            subprocess.run(["umount", self.root], check=True)
            self.mounted = False
        if os.path.isdir(self.root):
            os.rmdir(self.root)

    def photo(self):
        return os.path.join(self.root, "DCIM", f"{self.name}.JPG")


class CardsEndToEnd(unittest.TestCase):
    """One launcher for the class; the tests run in name order, each from the same
    state: no card mounted, no dialog open, the page in Chinese and its records empty."""

    @classmethod
    def setUpClass(cls):
        # A suite that cannot run fails: CTest would count a skipped one as passed.
        if not can_mount():
            raise AssertionError("the cards suite needs root, mkfs.ext4 and loop devices")
        cls.workdir = tempfile.mkdtemp(prefix="modaro-cards-")
        cls.cards = []
        cls.port = WorkbenchPort().__enter__()
        try:
            cls.desk = HeadlessDesktop(window_manager=True).__enter__()
        except BaseException:
            cls.port.__exit__()
            raise
        try:
            cls.service = ServiceOnPort(cls.desk)
            # The accessibility bus shows what a chooser lists without reading pixels.
            cls.run_, cls.window = open_workbench(
                cls.desk, cls.records_of, env={"GTK_A11Y": "atspi", "NO_AT_BRIDGE": "0"})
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
            for card in cls.cards:
                card.unmount()
            shutil.rmtree(cls.workdir, ignore_errors=True)
            cls.port.__exit__()

    # -- helpers -------------------------------------------------------------
    @classmethod
    def call(cls, path, body=None):
        return post_json("__test/" + path, body, timeout=5.0)

    @classmethod
    def records_of(cls, event=None):
        return [r for r in cls.call("records") if event is None or r.get("event") == event]

    def hook_calls(self, name):
        return [r for r in self.records_of("hook") if r["name"] == name]

    def card(self, name):
        card = Card(self.workdir, name)
        self.cards.append(card)
        return card

    def page_ready(self, ready):
        self.call("config", {"hook": "modaroCanImportCard", "result": ready})

    def post(self, name, body):
        """Posts from the page; answers the command's id (the outcome may come later)."""
        return self.call("command", {"post": name, "body": body})["id"]

    def outcome(self, command_id, timeout=30):
        found = wait_until(lambda: [r for r in self.records_of() if r.get("command") == command_id], timeout)
        self.assertTrue(found, f"no outcome for command {command_id}")
        return found[0]

    def asked(self):
        return len(self.hook_calls("modaroCanImportCard"))

    def mount_and_wait_for_the_question(self, card):
        """Mounts card and waits until the launcher has asked the page about it and
        taken the answer. The page records the question while it answers, before the
        launcher has the answer: a card mounted in that gap finds an offer still
        running and waits, as it should, for the next trigger, and is never asked
        about. A message the page posts after recording travels behind the answer on
        the same channel, so once its reply is back the launcher is idle again."""
        asked = self.asked()
        card.mount()
        wait_until(lambda: self.asked() > asked, 30, f"the page to be asked about {card.name}")
        self.assertEqual(self.outcome(self.post("modaroCameraCardPreference", None))["event"],
                         "reply")

    def wait_window(self, title, gone=False, timeout=30, other_than=None):
        if gone:
            wait_until(lambda: not self.desk.find_windows("^" + title + "$"), timeout, f"{title} stays open")
            return None
        found = wait_until(lambda: [w for w in self.desk.find_windows("^" + title + "$")
                                  if w != other_than], timeout)
        self.assertTrue(found, f"no window {title}")
        # Mapped comes before drawn, and keys typed before then are lost: wait until
        # the window shows more than its plain background.
        shot = os.path.join(self.workdir, "window.png")

        def painted():
            self.desk.run(["import", "-window", found[0], shot], timeout=30)
            return colour_count(shot) > 40
        wait_until(painted, timeout, f"{title} never drawn", interval=0.5)
        return found[0]

    def type_location(self, title, text):
        """Types text into the location entry of the chooser titled title and presses
        Return once the entry shows it. On a loaded machine keys typed before the entry
        has the keyboard are lost, and Return on a partial name leaves the chooser open
        with nothing chosen; so each attempt is read back before it is confirmed. The
        chooser is looked up by its title at each attempt: one that refused a file may
        have been replaced by a new window of the same title."""
        for _ in range(3):
            window = self.wait_window(title)
            self.desk.run(["xdotool", "windowactivate", "--sync", window], timeout=10)
            # Ctrl+L selects what the entry holds, so the typing replaces it.
            self.desk.key("ctrl+l")
            try:
                wait_until(lambda: self.entries(title) is not None, 20,
                           f"{title}'s location entry")
                self.desk.type_text(text)
                wait_until(lambda: text in (self.entries(title) or []), 10,
                           f"{text!r} in {title}'s location entry")
            except AssertionError:
                continue
            self.desk.key("Return")
            return
        self.fail(f"{title}'s location entry never showed {text!r}")

    def entries(self, title):
        """The texts of the chooser's entries, or None while it has none."""
        shown = self.desk.run(["/usr/bin/python3", ATSPI_TEXTS, title], capture_output=True,
                              text=True, timeout=60)
        found = json.loads(shown.stdout or "null")
        return found["entries"] if found and found["entries"] else None

    def screenshot(self, name, title):
        path = os.path.join(SCREENSHOTS, name)
        self.wait_window(title)
        self.desk.screenshot(path)
        return path

    def listed(self, title, wanted, timeout=30):
        """The labels the chooser titled title shows, once they include wanted."""
        last = []

        def texts():
            shown = self.desk.run(["/usr/bin/python3", ATSPI_TEXTS, title], capture_output=True,
                                  text=True, timeout=60)
            found = json.loads(shown.stdout or "null")
            last[:] = [found, shown.stderr[-500:]]
            return found if found and wanted in found["labels"] else None
        found = wait_until(texts, timeout, interval=0.5)
        self.assertTrue(found, f"{title} never listed {wanted}: {last}")
        return found["labels"]

    def go_to_folder(self, title, folder):
        """Types the folder's path until the chooser's path bar shows it: keys typed while
        the location entry is still being set up can be lost on a loaded machine."""
        for _ in range(3):
            self.type_location(title, folder + "/")
            try:
                self.listed(title, os.path.basename(folder), timeout=10)
                return
            except AssertionError:
                pass
        self.fail(f"{title} never went to {folder}")

    def setUp(self):
        # Each test starts as the first did, so that one that fails leaves nothing for
        # the next: an earlier test's cards are unmounted (which drops them from the
        # launcher's queue, so no chooser of theirs comes later), its dialogs closed,
        # the records and hook answers cleared and the page in Chinese.
        for card in self.cards:
            card.unmount()
        self.close_dialogs()
        self.call("reset")
        self.command_preferences("zh-CN")

    def close_dialogs(self):
        def open_dialogs():
            return [window for texts in TITLES.values() for title in texts.values()
                    for window in self.desk.find_windows("^" + title + "$")]

        for _ in range(5):
            dialogs = open_dialogs()
            if not dialogs:
                return
            for window in dialogs:
                self.desk.run(["xdotool", "windowactivate", "--sync", window], timeout=10)
                self.desk.key("Escape")
            wait_until(lambda: not set(dialogs) & set(open_dialogs()), 20, "the dialogs to close")
        self.fail(f"dialogs stay open: {open_dialogs()}")

    def import_calls(self):
        return self.hook_calls("modaroImportLocalSelection")

    # -- the tests -----------------------------------------------------------
    def test_1_a_mounted_card_is_offered_and_handed_over(self):
        self.page_ready(False)
        a, b = self.card("cardA"), self.card("cardB")
        # Each mount reaches the launcher: the page is asked, says no, the card waits.
        self.mount_and_wait_for_the_question(a)
        self.mount_and_wait_for_the_question(b)
        self.assertFalse(self.desk.find_windows("^" + TITLES["card"]["zh"] + "$"))

        self.page_ready(True)
        self.outcome(self.post("modaroCardReady", None))
        chooser = self.wait_window(TITLES["card"]["zh"])
        self.screenshot("cards-chooser-zh.png", TITLES["card"]["zh"])
        # Typed relative to the folder the chooser opened in: the card's DCIM.
        self.type_location(TITLES["card"]["zh"], "cardA.JPG")
        question = self.wait_window(TITLES["category"]["zh"])
        self.wait_window(TITLES["card"]["zh"], gone=True)
        self.screenshot("cards-category-zh.png", TITLES["category"]["zh"])
        self.desk.run(["xdotool", "windowactivate", "--sync", question], timeout=10)
        self.desk.key("Return")  # the first button: clothing
        wait_until(self.import_calls, 30)
        self.assertEqual(self.import_calls()[-1]["args"], [[a.photo()], "look", False])

        # The next card follows at once: its chooser opens on its own DCIM.
        chooser = self.wait_window(TITLES["card"]["zh"], other_than=chooser)
        self.type_location(TITLES["card"]["zh"], "cardB.JPG")
        question = self.wait_window(TITLES["category"]["zh"])
        self.desk.run(["xdotool", "windowactivate", "--sync", question], timeout=10)
        self.desk.key("Escape")  # cancelled: nothing is handed over
        self.wait_window(TITLES["category"]["zh"], gone=True)
        self.assertEqual(len(self.import_calls()), 1)

    def test_2_cancel_goes_on_and_an_unmounted_card_is_dropped(self):
        self.page_ready(False)
        c, d, e = self.card("cardC"), self.card("cardD"), self.card("cardE")
        for card in (c, d, e):
            self.mount_and_wait_for_the_question(card)
        d.unmount()
        self.page_ready(True)
        self.outcome(self.post("modaroCardReady", None))
        chooser = self.wait_window(TITLES["card"]["zh"])
        self.desk.run(["xdotool", "windowactivate", "--sync", chooser], timeout=10)
        self.desk.key("Escape")
        # The next offer is for E: D went with its unmount.
        chooser = self.wait_window(TITLES["card"]["zh"], other_than=chooser)
        self.type_location(TITLES["card"]["zh"], "cardE.JPG")
        question = self.wait_window(TITLES["category"]["zh"])
        self.desk.run(["xdotool", "windowactivate", "--sync", question], timeout=10)
        self.desk.key("Escape")
        self.wait_window(TITLES["category"]["zh"], gone=True)

    def test_3_the_photos_picker_hands_over_a_raw_photo(self):
        folder = os.path.join(self.workdir, "shoot")
        os.makedirs(os.path.join(folder, "looks"))
        for name in ("a.cr3", "b.heic", "c.mov", "d.JPG"):
            open(os.path.join(folder, name), "wb").close()
        before = len(self.import_calls())
        command = self.post("modaroPickImportPhotos",
                            {"category": "makeup", "page": "intake", "project": "p-1"})
        self.wait_window(TITLES["pick"]["zh"])
        self.go_to_folder(TITLES["pick"]["zh"], folder)
        self.screenshot("cards-photos-picker-zh.png", TITLES["pick"]["zh"])
        # The list offers the raw and HEIC photos but not the movie (the chooser's filter
        # is the photo suffix list, see import_pickers_test; the screenshot shows it).
        # The movie typed by name is refused: the picker stays and hands nothing over,
        # so the raw photo typed next is the one and only hand-over.
        self.type_location(TITLES["pick"]["zh"], "c.mov")
        self.type_location(TITLES["pick"]["zh"], "a.cr3")
        wait_until(lambda: len(self.import_calls()) > before, 30)
        self.assertEqual(len(self.import_calls()), before + 1)
        self.assertEqual(self.import_calls()[-1]["args"],
                         [[os.path.join(folder, "a.cr3")], "makeup", False, "intake", "p-1", False])
        self.assertEqual(self.outcome(command)["event"], "reply")

    def test_4_the_folder_chooser_answers_null_or_the_folder(self):
        folder = os.path.join(self.workdir, "projects")
        os.makedirs(os.path.join(folder, "spring"))
        command = self.post("modaroChooseProjectFolder", {"purpose": "import", "initial": folder})
        chooser = self.wait_window(TITLES["import-folder"]["zh"])
        self.desk.run(["xdotool", "windowactivate", "--sync", chooser], timeout=10)
        self.desk.key("Escape")
        self.assertEqual(self.outcome(command)["value"], {"path": None})

        command = self.post("modaroChooseProjectFolder",
                            {"purpose": "save-project", "initial": folder})
        chooser = self.wait_window(TITLES["save-project"]["zh"])
        # While it is open, a second request is refused at once.
        second = self.outcome(self.post("modaroChooseProjectFolder", {"purpose": "import"}))
        self.assertEqual(second["error"], "请先关闭当前系统窗口，再选择文件夹。")
        # It starts in "initial" (the path bar shows it) and shows the save message.
        labels = self.listed(TITLES["save-project"]["zh"], "projects")
        self.assertIn("请选择一个现有文件夹。衣境会在其中自动创建项目文件夹。", labels)
        self.type_location(TITLES["save-project"]["zh"], "spring/")
        self.assertEqual(self.outcome(command)["value"], {"path": os.path.join(folder, "spring")})

    def test_5_english_texts(self):
        self.command_preferences("en")
        self.page_ready(True)
        f = self.card("cardF")
        f.mount()
        self.wait_window(TITLES["card"]["en"])
        self.screenshot("cards-chooser-en.png", TITLES["card"]["en"])
        self.type_location(TITLES["card"]["en"], "cardF.JPG")
        question = self.wait_window(TITLES["category"]["en"])
        self.screenshot("cards-category-en.png", TITLES["category"]["en"])
        self.desk.run(["xdotool", "windowactivate", "--sync", question], timeout=10)
        self.desk.key("Escape")
        self.wait_window(TITLES["category"]["en"], gone=True)

    def command_preferences(self, language):
        command = self.call("command", {"set-preferences": {"theme": "dark", "language": language}})
        self.outcome(command["id"])
        title = "^Modaro " if language == "en" else "^衣境 "
        wait_until(lambda: self.desk.find_windows(title), 20, f"the window titled {title}")


if __name__ == "__main__":
    unittest.main(verbosity=2)
