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
from print_fixtures import a4_page, write_locked_pdf, write_pdf, write_photo  # noqa: E402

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
        ]
        for arguments, english, chinese in cases:
            with self.subTest(arguments=arguments):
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
