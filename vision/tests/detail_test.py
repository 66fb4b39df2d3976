"""The "detail" command end to end: the real binary and models on photos from Debian
packages and on composites made from them at run time (never committed)."""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "tools", "testkit"))
import vision_photos  # noqa: E402

BINARY = os.environ.get("MODARO_VISION", "")
KEYS = {"faces", "accessory_labels", "close_hand"}
# The labels of the set that the Open Images detector backs; the others never appear.
BACKED_LABELS = {"people", "shoe", "shoes", "boot", "high_heel"}


def run(*arguments, env=None):
    return subprocess.run([BINARY, *arguments], capture_output=True, timeout=300, env=env)


def detail(path):
    result = run("detail", path)
    if result.returncode != 0:
        raise AssertionError(f"detail {path}: {result.stderr.decode()}")
    if result.stderr or result.stdout.endswith(b"\n"):
        raise AssertionError(f"detail {path}: stderr {result.stderr!r}, stdout ends in a newline")
    return json.loads(result.stdout)


def hand_photo(name):
    return vision_photos.package_photo("opencv-doc", f"usr/share/doc/opencv-doc/opencv4/html/{name}")


def convert(*arguments):
    subprocess.run(["convert", *arguments], check=True, timeout=120)


class DetailTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="vision-detail-")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder)

    def path(self, name):
        return os.path.join(self.folder, name)

    def assertWellFormed(self, result):
        self.assertEqual(set(result), KEYS)
        self.assertEqual(set(result["accessory_labels"]), BACKED_LABELS)
        for label, confidence in result["accessory_labels"].items():
            self.assertTrue(0 <= confidence <= 1, (label, confidence))
        self.assertIsInstance(result["close_hand"], bool)
        for box in result["faces"]:
            self.assertEqual(len(box), 4)

    def test_hand_close_ups_and_photos_without_one(self):
        sideways = self.path("hand-sideways.jpg")
        convert(hand_photo("Histogram_Comparison_Source_0.jpg"), "-rotate", "90", sideways)
        small_hand = self.path("hand-small.png")
        # The same hand a fifth of the photo's width: not a close-up.
        convert(hand_photo("handSrc.jpg"), "-resize", "20%", "-gravity", "center",
                "-background", "#c8c8c8", "-extent", "640x480", small_hand)
        cases = [
            (hand_photo("handSrc.jpg"), True, 0),
            (hand_photo("Hull_Original_Image.jpg"), True, 0),
            (sideways, True, 0),
            (small_hand, False, 0),
            (vision_photos.skimage_photo("coffee.png"), False, 0),
            (vision_photos.astronaut(), False, 1),
        ]
        for path, close_hand, faces in cases:
            with self.subTest(photo=os.path.basename(path)):
                result = detail(path)
                self.assertWellFormed(result)
                self.assertEqual(result["close_hand"], close_hand)
                self.assertEqual(len(result["faces"]), faces)

    def test_photo_without_faces_has_every_key(self):
        plain = self.path("plain.png")
        vision_photos.write_png(plain, 320, 200, lambda x, y: (x % 256, y, 90))
        result = detail(plain)
        self.assertWellFormed(result)
        self.assertEqual(result["faces"], [])
        self.assertFalse(result["close_hand"])

    def test_shoes_only_in_the_lowest_quarter_are_not_seen(self):
        # Messi's boot (opencv-doc) pasted into a grey photo: near the top it raises "shoe";
        # in the lowest quarter the classifier sees only the grey, exactly as in the empty
        # photo.
        foot = self.path("foot.png")
        convert(vision_photos.opencv_photo("messi5.jpg"), "-crop", "90x70+240+262", "+repage",
                "-resize", "300%", foot)
        empty, top, bottom = (self.path(n) for n in ("empty.png", "top.png", "bottom.png"))
        convert("-size", "800x900", "xc:#808080", empty)
        convert(empty, foot, "-geometry", "+265+120", "-composite", top)
        convert(empty, foot, "-geometry", "+265+690", "-composite", bottom)
        labels = {name: detail(path)["accessory_labels"]
                  for name, path in (("empty", empty), ("top", top), ("bottom", bottom))}
        self.assertEqual(labels["bottom"], labels["empty"])
        self.assertGreater(labels["top"]["shoe"], labels["empty"]["shoe"] + 0.1)
        self.assertEqual(labels["top"]["shoe"], labels["top"]["shoes"])

    def test_failures(self):
        missing = self.path("missing.jpg")
        text = self.path("notes.jpg")
        with open(text, "w") as out:
            out.write("not a photo\n")
        for path in (missing, text):
            with self.subTest(path=path):
                result = run("detail", path)
                self.assertEqual((result.returncode, result.stdout), (1, b""))
                self.assertEqual(result.stderr.decode("utf-8"), "无法读取图像")
        # A broken installation is named, not passed off as a photo without evidence.
        bundle_models = os.path.join(os.path.dirname(os.path.dirname(BINARY)), "resources",
                                     "models")
        copy = self.path("models")
        shutil.copytree(bundle_models, copy)
        os.remove(os.path.join(copy, "handlandmark-full.onnx"))
        result = run("detail", hand_photo("handSrc.jpg"), env={**os.environ, "MODARO_MODELS": copy})
        self.assertEqual((result.returncode, result.stdout), (1, b""))
        message = result.stderr.decode("utf-8")
        self.assertIn("handlandmark-full.onnx", message)
        self.assertIn("tools/setup.sh", message)


if __name__ == "__main__":
    if len(sys.argv) > 1:
        BINARY = sys.argv.pop(1)
    unittest.main()
