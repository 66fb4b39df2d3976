"""ModaroVision "mask" through the real binary with the real models: the PNG it writes
(RGBA, 8 bits, the decoded photo's size, transparent background), person mode against
subject mode, and failures that leave no file behind (missing or unwritable folder, a full
disk, a file-size limit, an unreadable photo, an output path that must not be replaced, a
run ended by a signal)."""
import json
import os
import resource
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "tools", "testkit"))
sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "eval"))
import mask_eval  # noqa: E402
import vision_photos  # noqa: E402
from waiting import wait_until  # noqa: E402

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

    def test_paths_that_must_not_be_replaced(self):
        """Refused before the work, each left exactly as it was: the photo itself, a hard or
        symbolic link to it, any symbolic link, a FIFO, a folder, a device."""
        photo = os.path.join(self.out, "photo.png")
        shutil.copy(self.product, photo)
        other = os.path.join(self.out, "other.png")
        with open(other, "wb") as f:
            f.write(b"another file")
        os.link(photo, os.path.join(self.out, "hard.png"))
        os.symlink(photo, os.path.join(self.out, "to-photo.png"))
        os.symlink(other, os.path.join(self.out, "to-other.png"))
        os.symlink(os.path.join(self.out, "nowhere.png"), os.path.join(self.out, "dangling.png"))
        os.mkfifo(os.path.join(self.out, "fifo.png"))
        os.mkdir(os.path.join(self.out, "folder.png"))
        cases = {"photo.png": "它就是要抠图的照片", "hard.png": "它就是要抠图的照片",
                 "to-photo.png": "符号链接", "to-other.png": "符号链接", "dangling.png": "符号链接",
                 "fifo.png": "不是普通文件", "folder.png": "文件夹"}
        if os.getuid() == 0:
            # A device like /dev/null, made here so that nothing of the system is at stake.
            os.mknod(os.path.join(self.out, "null.png"), stat.S_IFCHR | 0o666, os.makedev(1, 3))
            cases["null.png"] = "不是普通文件"

        def state():
            return {name: (os.lstat(path).st_mode, os.lstat(path).st_ino,
                           os.readlink(path) if os.path.islink(path) else None)
                    for name in os.listdir(self.out) for path in [os.path.join(self.out, name)]}

        before = state()
        for name, reason in cases.items():
            with self.subTest(output=name):
                output = os.path.join(self.out, name)
                result = mask(photo, output, "subject")
                self.assertEqual((result.returncode, result.stdout), (1, b""))
                message = result.stderr.decode()
                self.assertIn(output, message)
                self.assertIn(reason, message)
                self.assertEqual(state(), before)
        with open(photo, "rb") as f, open(self.product, "rb") as original:
            self.assertEqual(f.read(), original.read())
        with open(other, "rb") as f:
            self.assertEqual(f.read(), b"another file")
        # A symbolic link to the photo as the input is still the photo.
        result = mask(os.path.join(self.out, "to-photo.png"), photo, "subject")
        self.assertIn("它就是要抠图的照片", result.stderr.decode())
        self.assertEqual(state(), before)

    def test_the_output_folder_is_checked_before_the_photo(self):
        # The photo is unreadable too, yet the folder is what the run stops at.
        notes = os.path.join(self.folder, "notes.txt")
        with open(notes, "w") as f:
            f.write("not a photo")
        missing = os.path.join(self.out, "no-such-folder", "cut.png")
        result = mask(notes, missing, "subject")
        self.assertFailsLeavingNothing(result, self.out)
        self.assertEqual(result.stderr.decode(),
                         f"无法写入 PNG 文件“{missing}”：No such file or directory")

    def test_a_run_ended_by_a_signal_leaves_no_temporary_file(self):
        out = os.path.join(self.out, "cut.png")
        with open(out, "wb") as f:
            f.write(b"earlier cut-out")

        def default_signals():
            # Whatever the test runner ignores, the run gets the signals' usual ends.
            for number in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
                signal.signal(number, signal.SIG_DFL)

        def temporary():
            return [name for name in os.listdir(self.out) if name.startswith(".cut.png.")]

        for number in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
            with self.subTest(signal=number.name):
                child = subprocess.Popen([BINARY, "mask", self.people, out, "person"],
                                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                         preexec_fn=default_signals)
                try:
                    wait_until(temporary, timeout=120, what="the run's temporary file")
                    child.send_signal(number)
                    child.wait(timeout=120)
                finally:
                    if child.poll() is None:
                        child.kill()
                        child.wait()
                self.assertEqual(child.returncode, -number)
                self.assertEqual(os.listdir(self.out), ["cut.png"])
                with open(out, "rb") as f:
                    self.assertEqual(f.read(), b"earlier cut-out")

    def test_a_full_disk_is_told_as_a_full_disk(self):
        """On a 64 KiB file system of its own, in a mount namespace that ends with the run,
        so nothing stays mounted; the folder's listing is taken inside it."""
        if shutil.which("unshare") is None or os.getuid() != 0:
            self.fail("needs root and unshare(1) for a private tmpfs")
        disk = os.path.join(self.out, "disk")
        os.mkdir(disk)
        # "mask" writes nothing to standard output, so the listing there is the script's.
        script = ('mount -t tmpfs -o size=64k tmpfs "$1" || exit 99\n'
                  'echo earlier > "$1/cut.png"\n'
                  '"$2" mask "$3" "$1/cut.png" subject\n'
                  'status=$?\n'
                  'ls -A "$1"; cat "$1/cut.png"\n'
                  'exit $status\n')
        result = subprocess.run(
            ["unshare", "--mount", "--propagation", "private", "sh", "-c", script, "sh", disk,
             BINARY, vision_photos.astronaut()], capture_output=True, timeout=600)
        listing = result.stdout
        self.assertNotEqual(result.returncode, 99, result.stderr)
        self.assertEqual(result.returncode, 1, result.stderr.decode())
        self.assertEqual(result.stderr.decode(),
                         f"无法写入 PNG 文件“{disk}/cut.png”：No space left on device")
        # Only the earlier file, unchanged; the temporary file is gone.
        self.assertEqual(listing, b"cut.png\nearlier\n")
        self.assertEqual(os.listdir(disk), [])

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
            # The folder is checked before the photo and the models are read.
            result = mask(self.product, os.path.join(locked, "cut.png"), "subject", **options)
            self.assertFailsLeavingNothing(result, locked)
            self.assertEqual(result.stderr.decode(),
                             f"无法写入 PNG 文件“{locked}/cut.png”：Permission denied")
        finally:
            os.chmod(locked, 0o755)


if __name__ == "__main__":
    if len(sys.argv) > 1:
        BINARY = sys.argv.pop(1)
    unittest.main()
