"""ModaroPrint's refusals, run as the real program: every check that ends the run before
the dialog, in both languages, with status 1, the message on standard error and nothing
on standard output.

Needs MODARO_PRINT_BIN (the built ModaroPrint) and tools/testkit on PYTHONPATH.
"""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "tools", "testkit"))

from headless import HeadlessDesktop  # noqa: E402
from pdf_file import write_image_pdf  # noqa: E402
from print_fixtures import a4_page, write_locked_pdf, write_pdf, write_photo  # noqa: E402
from vision_photos import opencv_photo  # noqa: E402

BIN = os.path.abspath(os.environ["MODARO_PRINT_BIN"]) if os.environ.get("MODARO_PRINT_BIN") else ""

PAPER_EN = "Choose a paper size and provide a file to print.\n"
PAPER_ZH = "请选择有效的纸张并提供打印文件。\n"
TYPES_EN = "Choose JPG photos or PDF documents for a single print job.\n"
TYPES_ZH = "一次请选择一批 JPG 照片或 PDF 文稿。\n"


class RefusalTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if not BIN or not os.access(BIN, os.X_OK):
            raise unittest.SkipTest("MODARO_PRINT_BIN does not name the built ModaroPrint")
        cls.dir = tempfile.mkdtemp(prefix="modaro-print-cli-")
        cls.photo = write_photo(os.path.join(cls.dir, "photo.jpg"), 300, 200)
        cls.document = write_pdf(os.path.join(cls.dir, "doc.pdf"), [a4_page()])
        cls.locked = write_locked_pdf(cls.document, os.path.join(cls.dir, "locked.pdf"))
        cls.empty = write_pdf(os.path.join(cls.dir, "empty.pdf"), [])
        cls.text_pdf = os.path.join(cls.dir, "notes.pdf")
        cls.text_jpg = os.path.join(cls.dir, "notes.jpg")
        for path in (cls.text_pdf, cls.text_jpg):
            with open(path, "w") as f:
                f.write("plain text, not a picture or a document\n")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.dir, ignore_errors=True)

    def run_tool(self, arguments, language="en_US.UTF-8", env=None):
        full_env = {k: v for k, v in os.environ.items() if k not in ("LANGUAGE", "LC_ALL",
                                                                      "LC_MESSAGES")}
        full_env.update({"LANG": language, "CUPS_SERVER": "127.0.0.1:9",
                         "XDG_CONFIG_HOME": os.path.join(self.dir, "config")})
        full_env.pop("DISPLAY", None)
        full_env.pop("WAYLAND_DISPLAY", None)
        full_env.update(env or {})
        result = subprocess.run([BIN] + arguments, env=full_env, capture_output=True, text=True,
                                timeout=60)
        return result.returncode, result.stdout, result.stderr

    def test_arguments_and_file_types(self):
        cases = [
            ([], PAPER_EN, PAPER_ZH),
            (["A4"], PAPER_EN, PAPER_ZH),
            (["a4", "photo.jpg"], PAPER_EN, PAPER_ZH),
            (["Letter", "photo.jpg"], PAPER_EN, PAPER_ZH),
            # The files do not exist: types are judged before any file is opened.
            (["A4", "missing.pdf", "missing.jpg"], TYPES_EN, TYPES_ZH),
            (["A4", "missing.png"], TYPES_EN, TYPES_ZH),
        ]
        for arguments, english, chinese in cases:
            with self.subTest(arguments=arguments):
                self.assertEqual(self.run_tool(arguments), (1, "", english))
                self.assertEqual(self.run_tool(arguments, "zh_CN.UTF-8"), (1, "", chinese))

    def test_unreadable_files(self):
        cases = [
            (["A4", self.text_pdf], "Could not read notes.pdf.\n", "无法读取打印文稿：notes.pdf\n"),
            (["A4", self.document, self.locked], "Could not read locked.pdf.\n",
             "无法读取打印文稿：locked.pdf\n"),
            (["ExactPDF", self.empty], "Could not read empty.pdf.\n",
             "无法读取打印文稿：empty.pdf\n"),
            (["A4", os.path.join(self.dir, "gone.pdf")], "Could not read gone.pdf.\n",
             "无法读取打印文稿：gone.pdf\n"),
            (["100x148", self.photo, self.text_jpg], "Could not read the photo notes.jpg.\n",
             "无法读取打印照片：notes.jpg\n"),
            (["A6", os.path.join(self.dir, "gone.JPEG")], "Could not read the photo gone.JPEG.\n",
             "无法读取打印照片：gone.JPEG\n"),
            # A Latin-1 name and a line feed: the message stays one line of UTF-8.
            (["A6", os.path.join(self.dir, os.fsdecode(b"caf\xe9\nmenu.jpg"))],
             "Could not read the photo caf\\xE9\\nmenu.jpg.\n",
             "无法读取打印照片：caf\\xE9\\nmenu.jpg\n"),
        ]
        for arguments, english, chinese in cases:
            with self.subTest(arguments=arguments):
                self.assertEqual(self.run_tool(arguments), (1, "", english))
                self.assertEqual(self.run_tool(arguments, "zh_CN.UTF-8"), (1, "", chinese))

    def test_photos_cut_short_are_refused_before_the_dialog(self):
        # A real camera-style photo, baseline and re-encoded progressive; cut to its first
        # half and to its first 700 bytes. Whole ones pass page making and reach the display.
        baseline = os.path.join(self.dir, "baboon.jpg")
        shutil.copyfile(opencv_photo("baboon.jpg"), baseline)
        progressive = os.path.join(self.dir, "baboon-progressive.jpg")
        subprocess.run(["convert", baseline, "-interlace", "JPEG", progressive], check=True)
        no_display = ("Could not open a display for the print dialog. Run the tool in a "
                      "desktop session.\n")
        for source in (baseline, progressive):
            with open(source, "rb") as f:
                data = f.read()
            stem = os.path.splitext(os.path.basename(source))[0]
            half = os.path.join(self.dir, f"{stem}-half.jpg")
            head = os.path.join(self.dir, f"{stem}-head700.jpg")
            for path, size in ((half, len(data) // 2), (head, 700)):
                with open(path, "wb") as f:
                    f.write(data[:size])
            with self.subTest(source=stem):
                self.assertEqual(self.run_tool(["100x148", source]), (1, "", no_display))
                for cut in (half, head):
                    name = os.path.basename(cut)
                    self.assertEqual(self.run_tool(["100x148", source, cut]),
                                     (1, "", f"Could not decode the photo {name}.\n"))
                    self.assertEqual(self.run_tool(["100x148", source, cut], "zh_CN.UTF-8"),
                                     (1, "", f"无法解码打印照片：{name}\n"))

    def test_what_is_not_a_regular_file_is_refused(self):
        # A named pipe would block the reader until someone writes to it; a folder is no file.
        pipe_jpg = os.path.join(self.dir, "pipe.jpg")
        pipe_pdf = os.path.join(self.dir, "pipe.pdf")
        for path in (pipe_jpg, pipe_pdf):
            if not os.path.exists(path):
                os.mkfifo(path)
        folder_pdf = os.path.join(self.dir, "folder.pdf")
        os.makedirs(folder_pdf, exist_ok=True)
        cases = [
            (["100x148", self.photo, pipe_jpg], "Could not read the photo pipe.jpg.\n"),
            (["A4", pipe_pdf], "Could not read pipe.pdf.\n"),
            (["ExactPDF", self.document, pipe_pdf], "Could not read pipe.pdf.\n"),
            (["A4", folder_pdf], "Could not read folder.pdf.\n"),
        ]
        for arguments, message in cases:
            with self.subTest(arguments=arguments):
                self.assertEqual(self.run_tool(arguments), (1, "", message))

    def test_a_page_whose_image_exceeds_the_memory_budget_is_refused(self):
        # 10000 x 10000 pixels decode to 400 MB whatever their compressed size.
        bomb = write_image_pdf(os.path.join(self.dir, "bomb.pdf"), (10000, 10000))
        cases = [
            (["A4", self.document, bomb], "Could not read page 1.\n", "无法读取打印文稿的第 1 页。\n"),
            (["ExactPDF", bomb], "Could not read page 1.\n", "无法读取打印文稿的第 1 页。\n"),
        ]
        for arguments, english, chinese in cases:
            with self.subTest(arguments=arguments[0]):
                self.assertEqual(self.run_tool(arguments), (1, "", english))
                self.assertEqual(self.run_tool(arguments, "zh_CN.UTF-8"), (1, "", chinese))

    def test_photos_cannot_print_at_actual_size(self):
        # A job check that needs no display comes before opening one: the same refusal
        # with a display and without.
        quiet_gio = {"GIO_USE_VFS": "local", "GSETTINGS_BACKEND": "memory",
                     "GIO_USE_VOLUME_MONITOR": "unix"}
        with HeadlessDesktop(extra_env=quiet_gio) as desk:
            with_display = dict(quiet_gio, DISPLAY=desk.display,
                                DBUS_SESSION_BUS_ADDRESS=desk.env["DBUS_SESSION_BUS_ADDRESS"])
            for name, env in (("display", with_display), ("no display", quiet_gio)):
                with self.subTest(name):
                    self.assertEqual(self.run_tool(["ExactPDF", self.photo], env=env),
                                     (1, "", "Choose a PDF document to print at actual size.\n"))
                    self.assertEqual(
                        self.run_tool(["ExactPDF", self.photo], "zh_CN.UTF-8", env=env),
                        (1, "", "请选择用于实际尺寸打印的 PDF 文稿。\n"))
            # A photo that cannot be read is still reported first.
            self.assertEqual(self.run_tool(["ExactPDF", self.text_jpg], env=quiet_gio),
                             (1, "", "Could not read the photo notes.jpg.\n"))

    def test_without_a_display_the_run_fails_cleanly(self):
        status, out, err = self.run_tool(["100x148", self.photo])
        self.assertEqual((status, out), (1, ""))
        self.assertEqual(err, "Could not open a display for the print dialog. Run the tool in a "
                              "desktop session.\n")


if __name__ == "__main__":
    unittest.main()
