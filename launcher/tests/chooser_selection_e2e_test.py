"""Return in the card chooser hands over every selected photo, as its Open button
does: a loop-mounted card, the real launcher window and GTK's own chooser, driven
with xdotool.

Needs root (mount and loop devices); each card is mounted at a folder whose name
starts with "ipod", which GIO's mount monitor guesses ejectable (see
cards_e2e_test.py). When run as root with unshare available, the test runs in its
own network namespace, so the workbench port it uses is its own."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

if __name__ == "__main__":
    from launcher_e2e import rerun_in_private_network
    rerun_in_private_network()

from launcher_e2e import LauncherTestCase, colour_count, post_json, records, wait_until  # noqa: E402
from page_steering import hook_calls  # noqa: E402

CHOOSER = "^从存储卡导入照片$"
CATEGORY = "^选择导入类别$"
PHOTOS = ("A.JPG", "B.JPG", "C.JPG")


class ThreePhotoCard:
    """An ext4 image whose DCIM holds three photos and nothing else, loop-mounted."""

    def __init__(self, workdir, name):
        self.image = os.path.join(workdir, f"{name}.img")
        self.root = f"/media/ipod-modaro-{os.getpid()}-{name}"
        tree = os.path.join(workdir, f"{name}-tree")
        os.makedirs(os.path.join(tree, "DCIM"))
        for photo in PHOTOS:
            with open(os.path.join(tree, "DCIM", photo), "wb") as out:
                out.write(b"\xff\xd8\xff\xe0 test photo")
        subprocess.run(["truncate", "-s", "8M", self.image], check=True)
        subprocess.run(["mkfs.ext4", "-q", "-d", tree, self.image], check=True)
        shutil.rmtree(tree)
        os.makedirs(self.root)
        subprocess.run(["mount", "-o", "loop,ro", self.image, self.root], check=True)

    def photos(self):
        return [os.path.join(self.root, "DCIM", photo) for photo in PHOTOS]

    def remove(self):
        if os.path.ismount(self.root):
            subprocess.run(["umount", self.root], check=True)
        if os.path.isdir(self.root):
            os.rmdir(self.root)


class ChooserSelectionEndToEnd(LauncherTestCase):

    def setUp(self):
        if os.geteuid() != 0 or not shutil.which("mkfs.ext4") or not os.path.exists("/dev/loop-control"):
            self.fail("needs root, mkfs.ext4 and loop devices to mount a card")
        super().setUp()
        self.workdir = tempfile.mkdtemp(prefix="modaro-chooser-")
        self.addCleanup(shutil.rmtree, self.workdir, True)

    def card(self, name):
        card = ThreePhotoCard(self.workdir, name)
        self.addCleanup(card.remove)
        return card

    def painted(self, title):
        """The window titled title, once drawn: keys typed before then are lost."""
        window = wait_until(lambda: self.desk.find_windows(title), 30, f"a window {title}")[0]
        shot = os.path.join(self.workdir, "window.png")

        def drawn():
            self.desk.run(["import", "-window", window, shot], timeout=30)
            return colour_count(shot) > 40
        wait_until(drawn, 30, f"{title} to be drawn", interval=0.5)
        self.desk.run(["xdotool", "windowactivate", "--sync", window], timeout=10)
        return window

    def test_return_hands_over_every_selected_photo(self):
        self.service()
        run = self.launcher()
        wait_until(lambda: records("preferences"), 90,
                   lambda: "the workbench page to report its preferences; launcher log:\n" + run.log())
        post_json("__test/config", {"hook": "modaroCanImportCard", "result": True})
        selections = {"Ctrl+A": ["ctrl+a"], "Shift+End from the first": ["Home", "shift+End"]}
        for index, (how, keys) in enumerate(selections.items()):
            with self.subTest(how):
                before = len(hook_calls("modaroImportLocalSelection"))
                card = self.card(f"three{index}")
                chooser = self.painted(CHOOSER)
                # The chooser opens on the card's DCIM with its list in the keyboard focus.
                self.desk.key(*keys, "Return", window=None)
                self.painted(CATEGORY)
                self.desk.key("Return")  # the first button: clothing
                wait_until(lambda: len(hook_calls("modaroImportLocalSelection")) > before, 30,
                           "the hand-over")
                paths, category, _ = hook_calls("modaroImportLocalSelection")[-1]["args"]
                self.assertEqual(sorted(paths), card.photos())
                self.assertEqual(category, "look")
                wait_until(lambda: chooser not in self.desk.find_windows(CHOOSER), 20)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
