"""ModaroVision "mask" through the real binary with the real models: the PNG it writes
(RGBA, 8 bits, the decoded photo's size, transparent background), person mode against
subject mode, and failures that leave no file behind (missing or unwritable folder, a
file-size limit standing in for a full disk, an unreadable photo)."""
import json
import os
import resource
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "tools", "testkit"))
sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "eval"))
import mask_eval  # noqa: E402
import vision_photos  # noqa: E402

BINARY = os.environ.get("MODARO_VISION", "")
NO_SUBJECT = "没有找到可分离的主体"


def mask(photo, output, mode, **options):
    return subprocess.run([BINARY, "mask", photo, output, mode], capture_output=True,
                          timeout=600, **options)


def product_shot(path, width, height):
    """A red product in the middle of a light grey backdrop."""
    x0, x1 = width * 2 // 5, width * 3 // 5
    y0, y1 = height // 4, height * 3 // 4
    backdrop = bytes((236, 236, 232)) * width
    product = bytes((236, 236, 232)) * x0 + bytes((190, 30, 35)) * (x1 - x0) + \
        bytes((236, 236, 232)) * (width - x1)
    vision_photos.write_rgb_png(path, width, height, lambda y: product if y0 <= y < y1 else backdrop)


def two_people(path):
    """The astronaut twice on a grey backdrop: full size on the right, at 0.6 on the left,
    both standing on the bottom edge. Returns the centres of their faces."""
    w, h, _, _, rows = vision_photos.read_png(vision_photos.astronaut())
    canvas_w, canvas_h = 1100, 512
    canvas = [bytearray(bytes((150, 150, 155)) * canvas_w) for _ in range(canvas_h)]
    small = 0.6
    sw, sh = int(w * small), int(h * small)
    for y in range(h):  # the large one at x 560..1072
        canvas[y][560 * 3:(560 + w) * 3] = rows[y]
    for y in range(sh):  # the small one, nearest-neighbour, at x 40..
        source = rows[int(y / small)]
        line = bytearray()
        for x in range(sw):
            i = int(x / small) * 3
            line += source[i:i + 3]
        canvas[canvas_h - sh + y][40 * 3:(40 + sw) * 3] = line
    vision_photos.write_rgb_png(path, canvas_w, canvas_h, lambda y: bytes(canvas[y]))
    # The face is at about (0.44, 0.22) of the astronaut photo.
    return ((560 + 0.44 * w, 0.22 * h), (40 + 0.44 * sw, canvas_h - sh + 0.22 * sh))


def alpha_at(rows, x, y):
    return rows[int(y)][int(x) * 4 + 3]


def pixel_at(rows, x, y):
    return tuple(rows[int(y)][int(x) * 4:int(x) * 4 + 4])


class MaskTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="vision-mask-")
        cls.people = os.path.join(cls.folder, "two-people.png")
        cls.large_face, cls.small_face = two_people(cls.people)
        cls.product = os.path.join(cls.folder, "product.png")
        product_shot(cls.product, 900, 600)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder)

    def setUp(self):
        self.out = tempfile.mkdtemp(prefix="out-", dir=self.folder)

    def tearDown(self):
        shutil.rmtree(self.out, ignore_errors=True)

    def assertSucceeds(self, result):
        self.assertEqual(result.returncode, 0, result.stderr.decode())
        self.assertEqual(result.stdout, b"")
        self.assertEqual(result.stderr, b"")

    def assertFailsLeavingNothing(self, result, folder, message=None):
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stdout, b"")
        self.assertNotEqual(result.stderr, b"")
        if message is not None:
            self.assertEqual(result.stderr.decode(), message)
        self.assertEqual(os.listdir(folder), [])

    def test_person_mode_keeps_the_larger_person_subject_mode_both(self):
        person = os.path.join(self.out, "person.png")
        self.assertSucceeds(mask(self.people, person, "person"))
        width, height, depth, colour, rows = vision_photos.read_png(person)
        self.assertEqual((width, height, depth, colour), (1100, 512, 8, 6))
        self.assertEqual(alpha_at(rows, *self.large_face), 255)
        self.assertEqual(alpha_at(rows, *self.small_face), 0)
        # Fully transparent away from the subject: the backdrop's corner, not black or white.
        self.assertEqual(pixel_at(rows, 5, 5), (0, 0, 0, 0))
        # An opaque pixel keeps the photo's colour.
        _, _, _, _, source = vision_photos.read_png(self.people)
        x, y = map(int, self.large_face)
        self.assertEqual(pixel_at(rows, x, y)[:3], tuple(source[y][x * 3:x * 3 + 3]))

        subject = os.path.join(self.out, "subject.png")
        # Any word but "person", even "Person", is subject mode.
        self.assertSucceeds(mask(self.people, subject, "Person"))
        width, height, depth, colour, rows = vision_photos.read_png(subject)
        self.assertEqual((width, height, depth, colour), (1100, 512, 8, 6))
        self.assertEqual(alpha_at(rows, *self.large_face), 255)
        self.assertEqual(alpha_at(rows, *self.small_face), 255)
        self.assertEqual(pixel_at(rows, 5, 5), (0, 0, 0, 0))
        self.assertEqual(sorted(os.listdir(self.out)), ["person.png", "subject.png"])

    def test_people_on_colours_like_their_own(self):
        """The evaluation's composites where the person matte alone fails: the astronaut's
        orange suit beside an orange (the matte takes the fruit in), the footballer's
        outstretched arm against the fruit (the matte loses it), and the footballer larger
        on the painting, where the pose puts a shin on its dark houses."""
        people = json.load(open(os.path.join(mask_eval.HERE, "mask_people.json")))
        del people["about"]
        cases = {"astronaut 0.70h": "fruits.jpg", "messi5 0.75h": "fruits.jpg",
                 "messi5 1.10h": "starry_night.jpg"}
        for name, rgb, alpha in mask_eval.person_layers(people):
            if name not in cases:
                continue
            with self.subTest(name):
                ground = mask_eval.read_rgb(vision_photos.opencv_photo(cases[name]),
                                            mask_eval.CANVAS).astype("float32")
                photo = os.path.join(self.out, "composite.png")
                out = os.path.join(self.out, "cut.png")
                composite = rgb * alpha[:, :, None] + ground * (1 - alpha[:, :, None])
                mask_eval.write_png(photo, (composite + 0.5).clip(0, 255).astype("uint8"))
                self.assertSucceeds(mask(photo, out, "person"))
                iou, _, _ = mask_eval.score(alpha, mask_eval.read_alpha(out)[4])
                self.assertGreaterEqual(iou, 0.93)

    def test_sizes_follow_the_decoded_photo(self):
        for size, expected in (((6000, 4000), (4200, 2800)), ((3000, 2000), (3000, 2000))):
            with self.subTest(size=size):
                photo = os.path.join(self.folder, f"product-{size[0]}.png")
                product_shot(photo, *size)
                out = os.path.join(self.out, f"cut-{size[0]}.png")
                self.assertSucceeds(mask(photo, out, "subject"))
                width, height, depth, colour, rows = vision_photos.read_png(out)
                self.assertEqual((width, height, depth, colour), (*expected, 8, 6))
                self.assertEqual(alpha_at(rows, expected[0] / 2, expected[1] / 2), 255)
                self.assertEqual(pixel_at(rows, 3, 3), (0, 0, 0, 0))
                os.remove(photo)

    def test_subject_mode_without_a_subject(self):
        plain = os.path.join(self.folder, "plain.png")
        vision_photos.write_rgb_png(plain, 400, 300, lambda y: bytes((200, 200, 200)) * 400)
        out = os.path.join(self.out, "cut.png")
        self.assertFailsLeavingNothing(mask(plain, out, "subject"), self.out, NO_SUBJECT)

    def test_failures_leave_no_file(self):
        text = os.path.join(self.folder, "notes.jpg")
        with open(text, "w") as f:
            f.write("not a photo")
        out = os.path.join(self.out, "cut.png")
        for photo in (text, os.path.join(self.folder, "missing.jpg")):
            with self.subTest(photo=photo):
                self.assertFailsLeavingNothing(mask(photo, out, "person"), self.out, "无法读取图像")
        missing_folder = os.path.join(self.out, "no-such-folder", "cut.png")
        self.assertFailsLeavingNothing(mask(self.product, missing_folder, "subject"), self.out)

    def test_a_full_disk_leaves_the_old_file_untouched(self):
        # A file-size limit far below the PNG's size stands in for a full disk.
        out = os.path.join(self.out, "cut.png")
        with open(out, "wb") as f:
            f.write(b"earlier cut-out")

        def small_files():
            resource.setrlimit(resource.RLIMIT_FSIZE, (4096, 4096))

        result = mask(self.product, out, "subject", preexec_fn=small_files)
        self.assertEqual(result.returncode, 1)
        self.assertIn("cut.png", result.stderr.decode())
        self.assertEqual(os.listdir(self.out), ["cut.png"])
        with open(out, "rb") as f:
            self.assertEqual(f.read(), b"earlier cut-out")
        # Without the limit the same run replaces it.
        self.assertSucceeds(mask(self.product, out, "subject"))
        self.assertEqual(vision_photos.read_png(out)[:4], (900, 600, 8, 6))
        self.assertEqual(os.listdir(self.out), ["cut.png"])

    def test_an_unwritable_folder(self):
        locked = os.path.join(self.out, "locked")
        os.mkdir(locked, 0o755)
        options = {}
        if os.getuid() == 0:
            # root writes anywhere: run as nobody, for whom the folder is read-only.
            options = {"user": 65534, "group": 65534}
            for path in (self.folder, self.out):
                os.chmod(path, 0o755)
            os.chmod(self.product, 0o644)
        else:
            os.chmod(locked, 0o555)
        try:
            result = mask(self.product, os.path.join(locked, "cut.png"), "subject", **options)
            if result.returncode != 0 and b"models" in result.stderr:
                self.skipTest("the bundle is not readable by nobody")
            self.assertFailsLeavingNothing(result, locked)
            self.assertIn("cut.png", result.stderr.decode())
        finally:
            os.chmod(locked, 0o755)


if __name__ == "__main__":
    if len(sys.argv) > 1:
        BINARY = sys.argv.pop(1)
    unittest.main()
