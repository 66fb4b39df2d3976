"""The command-line protocol of ModaroVision, through the real binary: messages, exit
statuses, what goes to standard output and standard error, and the bundle's models."""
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


def run(*arguments, env=None):
    return subprocess.run([BINARY, *arguments], capture_output=True, timeout=120, env=env)


class ProtocolTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="vision-protocol-")
        cls.plain = os.path.join(cls.folder, "plain.png")
        vision_photos.write_png(cls.plain, 320, 200, lambda x, y: (x % 256, y, 90))
        cls.text = os.path.join(cls.folder, "notes.jpg")
        with open(cls.text, "w") as out:
            out.write("not a photo\n")
        # A size that raw decoders take for a headerless sensor dump.
        cls.sized_text = os.path.join(cls.folder, "notes.txt")
        with open(cls.sized_text, "w") as out:
            out.write(("not a photo\n" * 40000)[:460800])
        cls.fifo = os.path.join(cls.folder, "fifo.jpg")
        os.mkfifo(cls.fifo)
        cls.missing = os.path.join(cls.folder, "missing.jpg")
        cls.broken = os.path.join(cls.folder, "broken.png")
        with open(cls.plain, "rb") as whole, open(cls.broken, "wb") as part:
            data = whole.read()
            part.write(data[: len(data) // 2])

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder)

    def assertFails(self, result, message):
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stdout, b"")
        self.assertEqual(result.stderr.decode("utf-8"), message)

    def test_argument_errors_in_order(self):
        p = self.plain
        cases = [
            ([], "缺少图像路径"),
            (["faces"], "缺少图像路径"),
            (["no-such-command"], "缺少图像路径"),
            (["Faces", p], "未知图像指令"),
            (["face", p, "extra"], "未知图像指令"),
            (["archive-card-text", p], "缺少名卡范围"),
            (["archive-card-text", p, "[]", "extra"], "缺少名卡范围"),
            (["mask", p], "缺少抠图参数"),
            (["mask", p, os.path.join(self.folder, "out.png")], "缺少抠图参数"),
        ]
        for arguments, message in cases:
            with self.subTest(arguments=arguments):
                self.assertFails(run(*arguments), message)

    def test_unreadable_photos(self):
        for command in ("faces", "pose", "detail", "analyze"):
            for path in (self.missing, self.text, self.sized_text, self.folder, self.broken,
                         self.fifo, "/dev/zero"):
                with self.subTest(command=command, path=path):
                    self.assertFails(run(command, path), "无法读取图像")

    def test_photo_without_faces(self):
        result = run("faces", self.plain, "ignored", "arguments")
        self.assertEqual((result.returncode, result.stdout, result.stderr), (0, b"[]", b""))
        # A name ending in "[...]" is the file's name, not load options.
        bracketed = os.path.join(self.folder, "look[1]")
        shutil.copy(self.plain, bracketed)
        result = run("faces", bracketed)
        self.assertEqual((result.returncode, result.stdout, result.stderr), (0, b"[]", b""))
        result = run("pose", self.plain)
        self.assertEqual(result.returncode, 0)
        self.assertEqual(result.stderr, b"")
        self.assertEqual(json.loads(result.stdout), {"faces": [], "poses": []})
        self.assertFalse(result.stdout.endswith(b"\n"))

    def test_faces_are_compact_boxes_without_newline(self):
        result = run("faces", vision_photos.astronaut())
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stderr, b"")
        self.assertFalse(result.stdout.endswith(b"\n"))
        self.assertNotIn(b" ", result.stdout)
        boxes = json.loads(result.stdout)
        self.assertEqual(len(boxes), 1)
        self.assertEqual(len(boxes[0]), 4)

    def test_an_answer_that_cannot_be_written_fails(self):
        """A full device or a closed standard output: status 1 and the reason on standard
        error, for a command with a small answer and for "analyze"."""
        for command, photo in (("faces", vision_photos.astronaut()), ("analyze", self.plain)):
            with self.subTest(command=command, output="/dev/full"):
                with open("/dev/full", "wb") as full:
                    result = subprocess.run([BINARY, command, photo], stdout=full,
                                            stderr=subprocess.PIPE, timeout=300)
                self.assertEqual((result.returncode, result.stderr.decode("utf-8")),
                                 (1, "无法写入标准输出：No space left on device"))
            with self.subTest(command=command, output="closed"):
                result = subprocess.run(["/bin/sh", "-c", 'exec "$0" "$@" >&-', BINARY, command,
                                         photo], stderr=subprocess.PIPE, timeout=300)
                self.assertEqual((result.returncode, result.stderr.decode("utf-8")),
                                 (1, "无法写入标准输出：Bad file descriptor"))
        # A failure keeps its own message: nothing was to be written.
        with open("/dev/full", "wb") as full:
            result = subprocess.run([BINARY, "faces", self.missing], stdout=full,
                                    stderr=subprocess.PIPE, timeout=120)
        self.assertEqual((result.returncode, result.stderr.decode("utf-8")), (1, "无法读取图像"))

    def test_a_run_writes_nothing_but_its_output(self):
        home = tempfile.mkdtemp(prefix="vision-home-")
        temporary = tempfile.mkdtemp(prefix="vision-tmp-")
        try:
            env = {k: v for k, v in os.environ.items() if not k.startswith("XDG_")}
            env.update(HOME=home, TMPDIR=temporary)
            for arguments in (["faces", vision_photos.astronaut()], ["pose", self.plain],
                              ["faces", self.text]):
                with self.subTest(arguments=arguments):
                    run(*arguments, env=env)
                    left = [os.path.join(d, n) for root in (home, temporary)
                            for d, dirs, files in os.walk(root) for n in dirs + files]
                    self.assertEqual(left, [])
        finally:
            shutil.rmtree(home)
            shutil.rmtree(temporary)

    def models_copy(self):
        models = os.path.join(os.path.dirname(BINARY), "..", "resources", "models")
        copy = os.path.join(self.folder, "models")
        shutil.rmtree(copy, ignore_errors=True)
        shutil.copytree(models, copy)
        return copy

    def test_a_damaged_prepared_model_falls_back_to_the_model_itself(self):
        photo = vision_photos.astronaut()
        intact = run("faces", photo)
        self.assertEqual(intact.returncode, 0, intact.stderr)
        copy = self.models_copy()
        env = dict(os.environ, MODARO_MODELS=copy)
        for name in ("fr_detect.onnx", "fr_landmark.onnx"):
            prepared = os.path.join(copy, name + ".ort")
            self.assertTrue(os.path.isfile(prepared), "the build prepares every ONNX model")
        # Damaged (no longer its recorded checksum) and missing prepared files alike.
        with open(os.path.join(copy, "fr_detect.onnx.ort"), "r+b") as prepared:
            prepared.truncate(1000)
        os.remove(os.path.join(copy, "fr_landmark.onnx.ort"))
        result = run("faces", photo, env=env)
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        # The same faces; the two forms may round the last float digits differently.
        found, wanted = json.loads(result.stdout), json.loads(intact.stdout)
        self.assertEqual(len(found), len(wanted))
        for box, expected in zip(found, wanted):
            for value, reference in zip(box, expected):
                self.assertAlmostEqual(value, reference, places=4)

    def test_missing_or_damaged_model_is_named(self):
        copy = self.models_copy()
        env = dict(os.environ, MODARO_MODELS=copy)
        os.remove(os.path.join(copy, "movenet-thunder.onnx"))
        result = run("pose", self.plain, env=env)
        self.assertEqual((result.returncode, result.stdout), (1, b""))
        message = result.stderr.decode("utf-8")
        self.assertIn(os.path.join(copy, "movenet-thunder.onnx"), message)
        self.assertIn("tools/setup.sh", message)
        os.remove(os.path.join(copy, "ssd_mobilenetv2_oidv4_labels.txt"))
        result = run("pose", self.plain, env=env)
        self.assertEqual((result.returncode, result.stdout), (1, b""))
        self.assertIn("ssd_mobilenetv2_oidv4_labels.txt", result.stderr.decode("utf-8"))
        with open(os.path.join(copy, "fr_detect.onnx"), "r+b") as model:
            model.truncate(1000)
        result = run("faces", self.plain, env=env)
        self.assertEqual((result.returncode, result.stdout), (1, b""))
        message = result.stderr.decode("utf-8")
        self.assertIn("fr_detect.onnx", message)
        self.assertIn("已损坏", message)
        self.assertIn("tools/setup.sh", message)


if __name__ == "__main__":
    if len(sys.argv) > 1:
        BINARY = sys.argv.pop(1)
    unittest.main()
