"""End to end: --logo-pdf against pdftoppm, and --pink-folder-icon on real folders with the
metadata read back through GIO on a private session bus."""

import os
import resource
import shutil
import subprocess
import tempfile
import unittest

import picker_e2e
from headless import HeadlessDesktop
from pdf_file import write_image_pdf
from picker_fixtures import LOGO_CONTENT, make_pdf

PICKER = picker_e2e.take_program_argument()


def png_info(path):
    out = subprocess.run(["identify", "-format", "%w %h %[channels]", path],
                         capture_output=True, text=True, check=True).stdout.split()
    return int(out[0]), int(out[1]), out[2]


def pixel(path, x, y):
    return subprocess.run(["convert", path, "-format", f"%[pixel:p{{{x},{y}}}]", "info:"],
                          capture_output=True, text=True, check=True).stdout


class LogoRaster(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="picker-logo-")

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def path(self, name):
        return os.path.join(self.dir, name)

    def logo(self, pdf, png):
        return subprocess.run([PICKER, "--logo-pdf", pdf, png], capture_output=True, timeout=60)

    def test_matches_pdftoppm_pixel_for_pixel(self):
        cases = [
            ("a4", dict(media=(595, 842)), (2261, 3200)),
            ("landscape turned", dict(media=(842, 595), rotate=90), (2261, 3200)),
            ("cropped and turned", dict(media=(595, 842), crop=(50, 50, 545, 792), rotate=90),
             (3200, 2135)),
        ]
        for name, page, size in cases:
            with self.subTest(name):
                pdf = make_pdf(self.path(name + ".pdf"), content=LOGO_CONTENT, **page)
                png = self.path(name + ".png")
                result = self.logo(pdf, png)
                self.assertEqual(result.returncode, 0, result)
                self.assertEqual((result.stdout, result.stderr), (b"", b""))
                width, height, channels = png_info(png)
                self.assertEqual((width, height), size)
                self.assertEqual(channels, "srgba")
                self.assertIn("(0,0,0,0)", pixel(png, 0, 0), "background stays transparent")
                # pdftoppm sizes the page before turning it, so its x/y follow the crop box.
                turned = page.get("rotate", 0) % 180 == 90
                ref_w, ref_h = (height, width) if turned else (width, height)
                reference = self.path(name + "-ref")
                subprocess.run(["pdftoppm", "-png", "-singlefile", "-cropbox",
                                "-scale-to-x", str(ref_w), "-scale-to-y", str(ref_h), pdf,
                                reference], check=True)
                self.assertEqual(png_info(reference + ".png")[:2], (width, height))
                # pdftoppm paints on white paper: ours goes over white before comparing.
                compared = subprocess.run(["convert", png, "-background", "white", "-flatten",
                                           "-alpha", "off", reference + ".png", "-fuzz", "30%",
                                           "-metric", "AE", "-compare", "-format",
                                           "%[distortion]", "info:"],
                                          capture_output=True, text=True, check=True)
                differing = float(compared.stdout)
                # Only antialiased shape edges may differ between the two renderers.
                self.assertLess(differing, width * height * 0.002, compared.stdout)

    def test_extreme_shapes(self):
        for name, media, size, inherited in [("square", (100, 100), (3200, 3200), False),
                                             ("strip", (1, 3000), (1, 3200), False),
                                             ("box on the page tree", (595, 842), (2261, 3200),
                                              True)]:
            with self.subTest(name):
                pdf = make_pdf(self.path(name + ".pdf"), media=media, inherited=inherited,
                               content=b"1 0 0 rg 0 0 1 1 re f")
                png = self.path(name + ".png")
                self.assertEqual(self.logo(pdf, png).returncode, 0)
                self.assertEqual(png_info(png)[:2], size)

    def test_failures_exit_65_and_leave_no_file(self):
        good = make_pdf(self.path("good.pdf"), content=LOGO_CONTENT)
        not_pdf = self.path("not.pdf")
        with open(not_pdf, "w") as f:
            f.write("plain text, not a PDF\n")
        empty_page = make_pdf(self.path("zero.pdf"), media=(0, 842))
        # Page boxes a reader would quietly replace with US Letter.
        malformed = [make_pdf(self.path(f"box{n}.pdf"), content=LOGO_CONTENT, media_box=box)
                     for n, box in enumerate((b"[0 0 0 0]", b"[0 0 /A4 842]", b"[0 0 1e400 842]",
                                              b"[0 0 595]", b"(A4)"))]
        os.mkdir(self.path("existing-dir"))
        cases = [
            ("not a PDF", not_pdf, self.path("a.png")),
            ("missing PDF", self.path("missing.pdf"), self.path("b.png")),
            ("page without area", empty_page, self.path("c.png")),
            *((f"malformed box {n}", pdf, self.path(f"box{n}.png"))
              for n, pdf in enumerate(malformed)),
            ("output folder missing", good, self.path("nowhere/d.png")),
            ("output is a folder", good, self.path("existing-dir")),
        ]
        for name, pdf, png in cases:
            with self.subTest(name):
                result = self.logo(pdf, png)
                self.assertEqual(result.returncode, 65)
                self.assertEqual((result.stdout, result.stderr), (b"", b""))
                self.assertFalse(os.path.isfile(png))
        self.assertEqual(sorted(os.listdir(self.dir)),
                         ["box0.pdf", "box1.pdf", "box2.pdf", "box3.pdf", "box4.pdf",
                          "existing-dir", "good.pdf", "not.pdf", "zero.pdf"],
                         "no temporary file is left behind")

    def test_image_bombs_and_pipes_are_refused_without_a_file(self):
        # 875 KB on disk, 3.6 GB once decoded: refused before rendering, also when the
        # address space is limited (where a failed allocation used to leave a transparent
        # picture reported as done). A page image within the budget still renders.
        bomb = write_image_pdf(self.path("bomb.pdf"), (30000, 30000))
        fine = write_image_pdf(self.path("fine.pdf"), (2000, 1500), media=(200, 150))
        pipe = self.path("pipe.pdf")
        os.mkfifo(pipe)

        def limited():
            two_gb = 2 << 30
            resource.setrlimit(resource.RLIMIT_AS, (two_gb, two_gb))

        for name, pdf, limit in (("bomb", bomb, None), ("bomb, 2 GB", bomb, limited),
                                 ("named pipe", pipe, None)):
            with self.subTest(name):
                png = self.path("out.png")
                result = subprocess.run([PICKER, "--logo-pdf", pdf, png], capture_output=True,
                                        timeout=60, preexec_fn=limit)
                self.assertEqual((result.returncode, result.stdout, result.stderr),
                                 (65, b"", b""))
                self.assertFalse(os.path.exists(png))
        png = self.path("fine.png")
        result = subprocess.run([PICKER, "--logo-pdf", fine, png], capture_output=True,
                                timeout=60, preexec_fn=limited)
        self.assertEqual(result.returncode, 0)
        self.assertEqual(png_info(png)[:2], (3200, 2400))
        self.assertIn("(0,0,0,1)", pixel(png, 1600, 1200), "the image is drawn, opaque black")

    def test_replaces_an_existing_file(self):
        pdf = make_pdf(self.path("logo.pdf"), media=(100, 100), content=LOGO_CONTENT)
        png = self.path("logo.png")
        with open(png, "w") as f:
            f.write("old")
        self.assertEqual(self.logo(pdf, png).returncode, 0)
        self.assertEqual(png_info(png)[:2], (3200, 3200))


class PinkFolderIcon(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.desk = HeadlessDesktop().__enter__()

    @classmethod
    def tearDownClass(cls):
        cls.desk.__exit__(None, None, None)

    def icon(self, folder):
        return self.desk.run([PICKER, "--pink-folder-icon", folder], capture_output=True)

    def test_sets_a_pink_icon_read_back_through_gio_and_kde(self):
        folder = os.path.join(self.desk.home, "Project Ü")
        os.makedirs(folder)
        with open(os.path.join(folder, ".directory"), "w") as f:
            f.write("[Desktop Entry]\nName=Project\nName[de]=Projekt\nComment=kept\n"
                    "Comment[zh_CN]=保留\n[Other]\nKey=1\n")
        result = self.icon(folder)
        self.assertEqual(result.returncode, 0, result)
        self.assertEqual((result.stdout, result.stderr), (b"", b""))
        info = self.desk.run(["gio", "info", "-a", "metadata::custom-icon", folder],
                             capture_output=True, text=True).stdout
        icon_line = [l for l in info.splitlines() if "metadata::custom-icon:" in l]
        self.assertEqual(len(icon_line), 1, info)
        uri = icon_line[0].split(": ", 1)[1].strip()
        icon_path = subprocess.run(["/usr/bin/python3", "-c",
                                    "import sys; from gi.repository import GLib; "
                                    "print(GLib.filename_from_uri(sys.argv[1])[0])", uri],
                                   capture_output=True, text=True, check=True).stdout.strip()
        self.assertEqual(os.path.dirname(icon_path), folder)
        self.assertTrue(os.path.basename(icon_path).startswith("."), "the icon file is hidden")
        width, height, channels = png_info(icon_path)
        self.assertEqual(channels, "srgba")
        self.assertGreaterEqual(min(width, height), 64)
        self.assertIn("(0,0,0,0)", pixel(icon_path, 0, 0), "transparency kept")
        r, g, b, a = self.mean_of_opaque(icon_path)
        self.assertGreater(r, g + 30, "pink: red well above green")
        self.assertGreater(b, g, "pink: blue above green")
        with open(os.path.join(folder, ".directory")) as f:
            entry = f.read()
        self.assertIn(f"Icon={icon_path}", entry)
        for kept in ("Comment=kept", "Name[de]=Projekt", "Comment[zh_CN]=保留"):
            self.assertIn(kept, entry)
        self.assertIn("[Other]", entry)

    @staticmethod
    def mean_of_opaque(path):
        out = subprocess.run(["convert", path, "-alpha", "on", "-channel", "RGBA", "-format",
                              "%[fx:mean.r*255] %[fx:mean.g*255] %[fx:mean.b*255] %[fx:mean.a]",
                              "info:"], capture_output=True, text=True, check=True).stdout
        return [float(v) for v in out.split()]

    def test_without_the_metadata_service_the_directory_entry_still_counts(self):
        # No gvfs and no session bus: GIO cannot keep metadata::custom-icon, yet the
        # folder's .directory takes the icon. Only when neither works is the run refused,
        # and then the icon file it wrote is gone again.
        no_metadata = {"GIO_USE_VFS": "local", "DBUS_SESSION_BUS_ADDRESS": "unix:path=/nonexistent"}
        plain = os.path.join(self.desk.home, "No Service")
        os.makedirs(plain)
        blocked = os.path.join(self.desk.home, "Blocked Entry")
        os.makedirs(os.path.join(blocked, ".directory"))  # a folder: no entry can be written
        for folder, status in ((plain, 0), (blocked, 73)):
            with self.subTest(os.path.basename(folder)):
                result = self.desk.run([PICKER, "--pink-folder-icon", folder],
                                       env=no_metadata, capture_output=True)
                self.assertEqual((result.returncode, result.stdout, result.stderr),
                                 (status, b"", b""))
        icon = os.path.join(plain, ".modaro-folder-icon.png")
        with open(os.path.join(plain, ".directory")) as f:
            self.assertIn(f"Icon={icon}", f.read())
        self.assertEqual(png_info(icon)[2], "srgba")
        self.assertEqual(os.listdir(blocked), [".directory"], "nothing left behind")
        self.assertEqual(os.listdir(os.path.join(blocked, ".directory")), [])

    def test_refused_for_a_missing_folder_or_a_file(self):
        missing = os.path.join(self.desk.home, "missing")
        a_file = os.path.join(self.desk.home, "file.txt")
        with open(a_file, "w") as f:
            f.write("x")
        for path in (missing, a_file, ""):
            with self.subTest(path):
                result = self.icon(path)
                self.assertEqual(result.returncode, 73)
                self.assertEqual((result.stdout, result.stderr), (b"", b""))
        self.assertFalse(os.path.exists(missing), "nothing created")


if __name__ == "__main__":
    unittest.main()
