"""The "analyze" command end to end: the built binary with the real models on real photos
from Debian packages (used in place, never committed) and composites made from them at run
time."""
import json
import math
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "tools", "testkit"))
import vision_photos  # noqa: E402

BINARY = sys.argv.pop(1) if len(sys.argv) > 1 else os.environ.get("MODARO_VISION", "")
EVIDENCE_KEYS = ("accessory_labels", "close_hand")
LABEL_SET = {"high_heel", "sandal", "shoe", "shoes", "boot", "sneaker", "loafer", "people"}


def analyze(path):
    result = subprocess.run([BINARY, "analyze", path], capture_output=True, timeout=600)
    if result.returncode != 0:
        raise AssertionError(f"analyze {path}: {result.stderr.decode()}")
    assert result.stderr == b"", result.stderr
    assert not result.stdout.endswith(b"\n")
    return json.loads(result.stdout)


def centre(box):
    return (box[0] + box[2] / 2, box[1] + box[3] / 2)


def inside(point, box):
    return box[0] <= point[0] <= box[0] + box[2] and box[1] <= point[1] <= box[1] + box[3]


def iou(a, b):
    w = min(a[0] + a[2], b[0] + b[2]) - max(a[0], b[0])
    h = min(a[1] + a[3], b[1] + b[3]) - max(a[1], b[1])
    common = max(w, 0) * max(h, 0)
    return common / (a[2] * a[3] + b[2] * b[3] - common)


def vips(*arguments):
    subprocess.run(["vips", *arguments], check=True, capture_output=True)


class AnalyzeTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="vision-analyze-")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder)

    def assertListsPresent(self, result):
        for key in ("text", "faces", "poses", "rectangles"):
            self.assertIsInstance(result[key], list, key)
        self.assertNotIn("errors", result)

    def test_portrait_has_a_descriptor_and_no_evidence(self):
        result = analyze(vision_photos.astronaut())
        self.assertListsPresent(result)
        self.assertEqual(len(result["faces"]), 1, result["faces"])
        face = result["faces"][0]
        self.assertGreaterEqual(face[3], 0.1)
        self.assertLess(centre(face)[1], 0.47)
        descriptor = result["face_descriptor"]
        self.assertEqual(len(descriptor), 512)
        self.assertTrue(all(math.isfinite(v) for v in descriptor))
        self.assertAlmostEqual(math.sqrt(sum(v * v for v in descriptor)), 1.0, places=3)
        for key in EVIDENCE_KEYS:
            self.assertNotIn(key, result, "a prominent face skips the evidence step")
        # The astronaut fills the picture: the focus is on her.
        self.assertIn("focus", result)
        self.assertTrue(inside(centre(face), result["focus"]), result["focus"])

    def test_full_length_body_skips_evidence_by_the_body_test(self):
        # The footballer low in a taller frame: his face is too small for the face test.
        photo = vision_photos.opencv_photo("messi5.jpg")
        canvas = os.path.join(self.folder, "canvas.v")
        vips("black", canvas, "548", "760", "--bands", "3")
        vips("linear", canvas, os.path.join(self.folder, "grey.v"), "1", "128", "--uchar")
        full_length = os.path.join(self.folder, "full-length.jpg")
        vips("insert", os.path.join(self.folder, "grey.v"), photo, full_length + "[Q=92]",
             "0", "418")
        result = analyze(full_length)
        self.assertListsPresent(result)
        self.assertEqual(len(result["faces"]), 1, result["faces"])
        self.assertLess(result["faces"][0][3], 0.1)
        self.assertTrue(result["poses"], "the footballer's body")
        body = result["poses"][0]
        self.assertIn("nose", body)
        self.assertIn("neck", body)
        self.assertTrue("leftKnee" in body or "rightKnee" in body, body)
        for key in EVIDENCE_KEYS:
            self.assertNotIn(key, result, "a full body skips the evidence step")
        # The focus is the footballer, not his boots or the ball.
        self.assertTrue(inside(centre(result["faces"][0]), result["focus"]), result["focus"])

    def test_object_photos_without_people(self):
        # Where the main object is, read off the photos by eye (top-left normalized).
        objects = {"coffee.png": [0.15, 0.05, 0.75, 0.8], "chelsea.png": [0.15, 0.0, 0.75, 1.0]}
        for name, where in objects.items():
            with self.subTest(photo=name):
                result = analyze(vision_photos.skimage_photo(name))
                self.assertListsPresent(result)
                for key in ("text", "faces", "poses", "rectangles"):
                    self.assertEqual(result[key], [], key)
                self.assertNotIn("face_descriptor", result)
                self.assertIn("focus", result)
                self.assertTrue(inside(centre(result["focus"]), where), result["focus"])
                # The evidence step runs on such photos.
                self.assertIsInstance(result["close_hand"], bool)
                labels = result["accessory_labels"]
                self.assertLessEqual(set(labels), LABEL_SET, labels)
                self.assertTrue(all(0 <= v <= 1 for v in labels.values()), labels)

    def test_focus_holds_the_object_of_an_object_photo(self):
        # Objects filling the frame: the detector sees none of them (or takes a patch of the
        # box for a person) and the contrast map sees their details; the focus must hold the
        # object itself. Bounds of the outlines traced in vision/eval/mask_real.json.
        # The motorcycle in a garage: the detector takes its seat for footwear, and its colours
        # are the garage's; the salient-object model sees the machine.
        objects = {"apple.jpg": (vision_photos.opencv_photo, [0.078, 0.012, 0.824, 0.975]),
                   "box.png": (vision_photos.opencv_photo, [0.006, 0.013, 0.981, 0.973]),
                   "motorcycle_left.png": (vision_photos.skimage_photo,
                                           [0.128, 0.22, 0.8, 0.67])}
        for name, (photo, where) in objects.items():
            with self.subTest(photo=name):
                result = analyze(photo(name))
                self.assertEqual(result["faces"], [])
                self.assertIn("focus", result)
                self.assertGreaterEqual(iou(result["focus"], where), 0.7, result["focus"])

    def test_name_card_held_low_in_a_full_length_shot(self):
        # A tall frame with the footballer at the top (a small face high up) and a name card
        # low in the frame, its print too small for the whole-photo reading at 2200 pixels.
        # The footballer is blurred so that his shirt's print gives no text either (checked
        # on this fixture: the whole-photo reading finds nothing), so the card is read again
        # in the bottom band at 4200 pixels.
        photo = os.path.join(self.folder, "card.jpg")
        subprocess.run(
            ["convert", "-size", "3000x4400", "xc:#7a7a7a", "(",
             vision_photos.opencv_photo("messi5.jpg"), "-blur", "0x4", "-resize", "540%", ")",
             "-geometry", "+0+0", "-composite", "-fill", "white",
             "-draw", "rectangle 1000,3350 2000,3850", "-font", "Noto-Sans-CJK-SC",
             "-fill", "#202020", "-pointsize", "17", "-annotate", "+1060+3520",
             "王小明 Wang Xiaoming", "-annotate", "+1060+3620", "三年二班 12号",
             "-quality", "92", photo], check=True, capture_output=True)
        card = [1000 / 3000, 3350 / 4400, 1000 / 3000, 500 / 4400]
        result = analyze(photo)
        self.assertListsPresent(result)
        self.assertEqual(len(result["faces"]), 1, result["faces"])
        self.assertNotIn("focus", result, "card regions are read instead of the saliency step")
        texts = [line["text"] for line in result["text"]]
        self.assertIn("王小明", "".join(texts), texts)
        for line in result["text"]:
            self.assertTrue(inside(centre(line["box"]), card), line)
        self.assertEqual(len(result["rectangles"]), 1, result["rectangles"])
        for got, want in zip(result["rectangles"][0], card):
            self.assertAlmostEqual(got, want, delta=0.01)

    def test_unreadable_photo(self):
        text = os.path.join(self.folder, "notes.jpg")
        with open(text, "w") as out:
            out.write("not a photo\n")
        for path in (text, os.path.join(self.folder, "missing.jpg")):
            with self.subTest(path=path):
                result = subprocess.run([BINARY, "analyze", path], capture_output=True,
                                        timeout=120)
                self.assertEqual((result.returncode, result.stdout), (1, b""))
                self.assertEqual(result.stderr.decode(), "无法读取图像")


if __name__ == "__main__":
    unittest.main()
