"""ModaroPrint end to end: a private cupsd on loopback with queues from real printer
descriptions, the tool under Xvfb, GTK's print dialog driven like a user (keys through
xdotool, controls through the accessibility bus), and assertions on what the print server
received: the spooled document's pages and the job's attributes.

Run one test:  /usr/bin/python3 print_e2e_test.py PrintDialogTest.test_cancel
Needs MODARO_PRINT_BIN (the built ModaroPrint) and tools/testkit on PYTHONPATH.
"""

import json
import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "tools", "testkit"))

from cups_server import (GENERIC_PDF_MODEL, INKJET_MODEL, SELPHY_MODEL, PrivateCups,  # noqa: E402
                         pdf_page_sizes)
from headless import HeadlessDesktop  # noqa: E402
from print_fixtures import (a4_page, damage, inked_bounds, is_white, pdf_images,  # noqa: E402
                            render_page, write_pdf, write_photo)
from waiting import wait_until  # noqa: E402

BIN = os.path.abspath(os.environ.get("MODARO_PRINT_BIN", "")) if os.environ.get("MODARO_PRINT_BIN") else ""
A4 = (595.276, 841.89)
POSTCARD = (283.465, 419.528)
PREFS = os.path.join("com.nimbra.Modaro.Print", "preferences.ini")

DIALOG = os.path.join(os.path.dirname(__file__), "..", "..", "tools", "testkit",
                      "print_dialog_atspi.py")
WINDOW_TEXTS = os.path.join(os.path.dirname(__file__), "..", "..", "tools", "testkit",
                            "picker_atspi_texts.py")


class PrintDialogTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if not BIN or not os.access(BIN, os.X_OK):
            raise unittest.SkipTest("MODARO_PRINT_BIN does not name the built ModaroPrint")
        cls.tmp = tempfile.mkdtemp(prefix="modaro-print-e2e-")
        cls.cups = PrivateCups().__enter__()
        try:
            # Queues are paused: jobs are accepted and spooled, and no filter runs.
            cls.cups.add_queue("Office10", GENERIC_PDF_MODEL, "Office printer", default=True,
                               enabled=False)
            cls.cups.add_queue("Canon_SELPHY_CP1500", SELPHY_MODEL, "Canon SELPHY CP1500",
                               enabled=False)
            cls.cups.add_queue("Canon_TR150_series", INKJET_MODEL, "Canon TR150 series",
                               enabled=False)
            cls.cups.add_queue("Office2", GENERIC_PDF_MODEL, enabled=False)
            cls.desk = HeadlessDesktop(window_manager=True,
                                       extra_env={"CUPS_SERVER": cls.cups.server}).__enter__()
        except BaseException:
            cls.cups.__exit__(None, None, None)
            raise

    @classmethod
    def tearDownClass(cls):
        cls.desk.__exit__(None, None, None)
        cls.cups.__exit__(None, None, None)
        shutil.rmtree(cls.tmp, ignore_errors=True)

    def setUp(self):
        self.work = tempfile.mkdtemp(dir=self.tmp)
        self.config = os.path.join(self.work, "config")
        os.makedirs(self.config)

    # -- helpers -------------------------------------------------------------
    def path(self, name):
        return os.path.join(self.work, name)

    def photo(self, name, width, height, orientation=None):
        return write_photo(self.path(name), width, height, orientation=orientation)

    def remember(self, key, printer):
        os.makedirs(os.path.dirname(os.path.join(self.config, PREFS)), exist_ok=True)
        with open(os.path.join(self.config, PREFS), "w") as f:
            f.write(f"[Preferences]\n{key}={printer}\n")

    def remembered(self):
        path = os.path.join(self.config, PREFS)
        if not os.path.exists(path):
            return {}
        with open(path) as f:
            return dict(line.strip().split("=", 1) for line in f if "=" in line)

    def tool_env(self, env=None):
        full_env = {"XDG_CONFIG_HOME": self.config, "LANG": "en_US.UTF-8", "LANGUAGE": "",
                    # Keep GIO from starting gvfs and dconf daemons that outlive the test.
                    "GIO_USE_VFS": "local", "GIO_USE_VOLUME_MONITOR": "unix",
                    "GSETTINGS_BACKEND": "memory",
                    # The dialog is read and driven through the accessibility bus.
                    "NO_AT_BRIDGE": "0",
                    # GTK's preview leaves its files in the temporary folder.
                    "TMPDIR": self.work}
        full_env.update(env or {})
        return full_env

    def run_tool(self, arguments, act, env=None, cwd=None):
        """Starts the tool, waits for its dialog to show a selected printer, lets
        `act(window)` play the user, and returns (status, stdout, stderr, jobs the server
        received meanwhile)."""
        before = set(self.cups.job_ids())
        proc = self.desk.spawn([BIN] + arguments, env=self.tool_env(env), cwd=cwd or self.work,
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.pid = proc.pid
        try:
            # Found by process: the dialog's title follows the user's language.
            window = wait_until(lambda: self.windows_of(proc.pid), 30, "the print dialog")[0]
            # The printer list fills in from CUPS after the dialog appears; until a printer
            # is selected, Print does nothing.
            wait_until(lambda: (self.dialog_state() or {}).get("selected"), 30,
                       "a printer selected in the dialog")
            self.desk.run(["xdotool", "windowfocus", "--sync", window], timeout=10)
            act(window)
            out, err = proc.communicate(timeout=60)
        finally:
            if proc.poll() is None:
                proc.kill()
                proc.communicate()
        # The dialog sends the job before the tool ends.
        jobs = [job for job in self.cups.job_ids() if job not in before]
        return proc.returncode, out, err, jobs

    def windows_of(self, pid):
        result = self.desk.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid)],
                               capture_output=True, text=True, timeout=10)
        return result.stdout.split()

    def dialog(self, *command):
        """Runs one command of the accessibility helper on the running tool's dialog."""
        return self.desk.run(["/usr/bin/python3", DIALOG, str(self.pid), *command],
                             capture_output=True, text=True, timeout=60)

    def dialog_state(self):
        """The dialog as the accessibility bus shows it: printers, the selected one, the
        open tab and the scale (None until the Page Setup tab shows); None without it."""
        shown = self.dialog("state")
        return json.loads(shown.stdout) if shown.returncode == 0 and shown.stdout else None

    def act_on_dialog(self, *command):
        done = self.dialog(*command)
        self.assertEqual(done.stdout.strip(), "ok", done.stderr)

    def choose_printer(self, name):
        self.act_on_dialog("select-printer", name)
        wait_until(lambda: (self.dialog_state() or {}).get("selected") == name, 10,
                   f"{name} selected")

    def open_page_setup(self):
        self.act_on_dialog("open-tab", "Page Setup")
        wait_until(lambda: (self.dialog_state() or {}).get("scale") is not None, 10,
                   "the Page Setup tab with its scale")

    def set_scale(self, percent):
        self.act_on_dialog("set-scale", str(percent))
        wait_until(lambda: (self.dialog_state() or {}).get("scale") == percent, 10,
                   f"the scale at {percent} %")

    def press_print(self):
        self.act_on_dialog("press", "Print")

    def job(self, jobs, queue):
        self.assertEqual(len(jobs), 1, f"expected one job, got {jobs}")
        job_id, job_queue = jobs[0]
        self.assertEqual(job_queue, queue)
        return job_id, self.cups.job_attributes(job_id, queue)

    def assert_pages(self, job_id, size, count):
        sizes = pdf_page_sizes(self.cups.spooled_document(job_id))
        self.assertEqual(len(sizes), count, sizes)
        for width, height in sizes:
            self.assertAlmostEqual(width, size[0], delta=0.05)
            self.assertAlmostEqual(height, size[1], delta=0.05)

    # -- tests ---------------------------------------------------------------
    def test_photo_job_on_100x148_lands_on_the_selphy(self):
        # Tagged "turn a quarter to show": the tag is not applied when printing.
        wide = self.photo("wide.jpg", 1200, 800, orientation=6)
        tall = self.photo("tall.jpg", 400, 600)
        status, out, err, jobs = self.run_tool(["100x148", wide, tall],
                                               lambda w: self.desk.key("Return"))
        self.assertEqual((status, out, err), (0, "submitted\n", ""))
        job_id, attributes = self.job(jobs, "Canon_SELPHY_CP1500")
        self.assertEqual(attributes.get("PageSize"), "Postcard")
        self.assertEqual(attributes.get("job-name"), "Modaro · Print photos")
        self.assert_pages(job_id, POSTCARD, 2)

        # Page 1: the landscape photo across the full width, equal bands above and below,
        # its red corner still top left (not turned).
        width, height, rows = render_page(self.cups.spooled_document(job_id), 1)
        x0, y0, x1, y1 = inked_bounds(rows)
        self.assertLessEqual(x0, 1)
        self.assertGreaterEqual(x1, width - 1)
        self.assertAlmostEqual(y0, height - y1, delta=2)
        self.assertAlmostEqual((y1 - y0) / (x1 - x0), 800 / 1200, delta=0.03)
        red = rows[y0 + 2][x0 + 2]
        self.assertGreater(red[0], 180)
        self.assertLess(red[2], 100)
        # Page 2: the portrait photo enlarged to the full height, centred across.
        width, height, rows = render_page(self.cups.spooled_document(job_id), 2)
        x0, y0, x1, y1 = inked_bounds(rows)
        self.assertLessEqual(y0, 1)
        self.assertGreaterEqual(y1, height - 1)
        self.assertAlmostEqual(x0, width - x1, delta=2)
        self.assertEqual(self.remembered().get("PhotoPrinter"), "Canon_SELPHY_CP1500")

    def test_a4_document_lands_on_the_tr150_queue(self):
        document = write_pdf(self.path("letter.pdf"), [a4_page(), a4_page()])
        status, out, err, jobs = self.run_tool(["A4", document], lambda w: self.desk.key("Return"))
        self.assertEqual((status, out, err), (0, "submitted\n", ""))
        job_id, attributes = self.job(jobs, "Canon_TR150_series")
        self.assertEqual(attributes.get("PageSize"), "A4")
        self.assertEqual(attributes.get("job-name"), "Modaro · Print documents")
        self.assert_pages(job_id, A4, 2)
        # The inkjet reaches the whole sheet, so the A4 page fills it.
        width, height, rows = render_page(self.cups.spooled_document(job_id), 2)
        self.assertEqual(inked_bounds(rows), (0, 0, width, height))
        self.assertEqual(self.remembered().get("DocumentPrinter"), "Canon_TR150_series")

        # A US Letter page named A4 matches no A4 paper: it prints on its own size.
        letter = write_pdf(self.path("letter.pdf"),
                           [{"media": (0, 0, 612, 792), "marks": [(0, 0, 1, 0, 0, 612, 792)]}])
        status, out, _, jobs = self.run_tool(["A4", letter], lambda w: self.desk.key("Return"))
        self.assertEqual((status, out), (0, "submitted\n"))
        job_id, attributes = self.job(jobs, "Canon_TR150_series")
        self.assertEqual(attributes.get("PageSize"), "Custom.612.00x792.00")
        self.assert_pages(job_id, (612, 792), 1)

    def test_landscape_document_is_turned_onto_the_sheet(self):
        # An A4 page shown landscape by /Rotate 90; its red mark is at the shown top left.
        marks = [(0, 0, 1, 100, 100, 595.28, 841.89), (1, 0, 0, 0, 0, 100, 100)]
        document = write_pdf(self.path("turned.pdf"), [a4_page(rotate=90, marks=marks)])
        status, out, _, jobs = self.run_tool(["A4", document], lambda w: self.desk.key("Return"))
        self.assertEqual((status, out), (0, "submitted\n"))
        job_id, attributes = self.job(jobs, "Canon_TR150_series")
        self.assertEqual(attributes.get("PageSize"), "A4")
        # The sheet stays portrait A4; the landscape page lies on it with its top along the
        # sheet's left edge, so the mark lands bottom left.
        self.assert_pages(job_id, A4, 1)
        width, height, rows = render_page(self.cups.spooled_document(job_id), 1)
        corner = rows[height - 3][2]
        self.assertGreater(corner[0], 180)
        self.assertLess(corner[2], 100)
        self.assertFalse(is_white(rows[2][width - 3]))

    def test_remembered_printer_wins_on_the_next_run(self):
        photo = self.photo("photo.jpg", 600, 900)
        status, out, _, jobs = self.run_tool(["A6", photo], lambda w: self.desk.key("Return"))
        self.assertEqual((status, out), (0, "submitted\n"))
        self.job(jobs, "Canon_SELPHY_CP1500")
        self.assertEqual(self.remembered().get("PhotoPrinter"), "Canon_SELPHY_CP1500")

        # A second SELPHY arrives and becomes the default: the Canon search would now pick it.
        self.cups.add_queue("Canon_SELPHY_CP1000", SELPHY_MODEL, "Canon SELPHY CP1000",
                            default=True, enabled=False)
        try:
            status, out, _, jobs = self.run_tool(["A6", photo],
                                                 lambda w: self.desk.key("Return"))
            self.assertEqual((status, out), (0, "submitted\n"))
            _, attributes = self.job(jobs, "Canon_SELPHY_CP1500")
            # No A6 on the SELPHY: its "Postcard" paper is the fallback.
            self.assertEqual(attributes.get("PageSize"), "Postcard")

            # A remembered printer that is gone is ignored: the default SELPHY is chosen.
            self.remember("PhotoPrinter", "Canon_SELPHY_Removed")
            status, _, _, jobs = self.run_tool(["A6", photo], lambda w: self.desk.key("Return"))
            self.assertEqual(status, 0)
            self.job(jobs, "Canon_SELPHY_CP1000")
        finally:
            self.cups.remove_queue("Canon_SELPHY_CP1000")
            self.cups.set_default("Office10")

    def test_every_sheet_of_a_long_a4_job_holds_its_own_photo_only(self):
        # Twelve photos, red and blue in turn, each of its own pixel size, on A4 through an
        # office printer: on A4's real height some bands (pages 5, 6, 10, ...) were once
        # drawn with a neighbour, whose edge then showed on the sheet.
        colours = {"red": (0xE0, 0x20, 0x20), "blue": (0x20, 0x40, 0xE0)}
        photos = []
        for index in range(12):
            colour = "red" if index % 2 == 0 else "blue"
            size = (400 + 8 * index, 600 + 8 * index)
            hex_colour = "#%02x%02x%02x" % colours[colour]
            path = write_photo(self.path(f"p{index + 1:02d}.jpg"), *size, colour=hex_colour,
                               corner=hex_colour)
            photos.append((path, colour, size))
        self.remember("PhotoPrinter", "Office10")
        status, out, _, jobs = self.run_tool(["A4"] + [p for p, _, _ in photos],
                                             lambda w: self.desk.key("Return"))
        self.assertEqual((status, out), (0, "submitted\n"))
        job_id, attributes = self.job(jobs, "Office10")
        self.assertEqual(attributes.get("PageSize"), "A4")
        spooled = self.cups.spooled_document(job_id)
        self.assert_pages(job_id, A4, 12)
        images = pdf_images(spooled)
        for sheet, (_, colour, size) in enumerate(photos, start=1):
            with self.subTest(sheet=sheet):
                self.assertEqual([(w, h) for page, w, h in images if page == sheet], [size])
                other = colours["blue" if colour == "red" else "red"]
                _, _, rows = render_page(spooled, sheet)
                stray = sum(1 for row in rows for pixel in row
                            if all(abs(a - b) < 60 for a, b in zip(pixel, other)))
                self.assertEqual(stray, 0, f"the {colour} sheet shows the other colour")

    def test_cmyk_photo_prints_in_its_own_colours(self):
        # A CMYK JPEG as photo editors write it (Adobe marker, inverted values): red at the
        # top left, the rest blue. Passed through unchanged it would print near black.
        cmyk = write_photo(self.path("cmyk.jpg"), 600, 900, colour="#2040e0",
                           corner="#e02020", corner_size=300, colorspace="CMYK")
        status, out, _, jobs = self.run_tool(["100x148", cmyk], lambda w: self.desk.key("Return"))
        self.assertEqual((status, out), (0, "submitted\n"))
        job_id, _ = self.job(jobs, "Canon_SELPHY_CP1500")
        width, height, rows = render_page(self.cups.spooled_document(job_id), 1)
        x0, y0, x1, y1 = inked_bounds(rows)
        red = rows[y0 + (y1 - y0) // 6][x0 + (x1 - x0) // 6]
        blue = rows[y0 + (y1 - y0) * 3 // 4][x0 + (x1 - x0) // 2]
        for name, pixel, expected in (("red", red, (0xE0, 0x20, 0x20)),
                                      ("blue", blue, (0x20, 0x40, 0xE0))):
            with self.subTest(name):
                self.assertTrue(all(abs(a - b) < 40 for a, b in zip(pixel, expected)),
                                f"{name} printed as {pixel}")

    def test_cancel_prints_cancelled_and_sends_nothing(self):
        photo = self.photo("photo.jpg", 600, 900)
        states = []

        def look_then_cancel(window):
            # The dialog was raised and kept above other windows.
            states.append(wait_until(lambda: "_NET_WM_STATE_ABOVE" in self.desk.run(
                ["xprop", "-id", window, "_NET_WM_STATE"], capture_output=True, text=True,
                timeout=10).stdout, 10, "the dialog kept above"))
            self.desk.key("Escape")

        status, out, err, jobs = self.run_tool(["100x148", photo], look_then_cancel)
        self.assertEqual((status, out, err, jobs), (2, "cancelled\n", "", []))
        self.assertEqual(states, [True])
        self.assertEqual(self.remembered(), {})

    def test_preview_counts_as_cancelled(self):
        photo = self.photo("photo.jpg", 600, 900)
        status, out, err, jobs = self.run_tool(["100x148", photo, photo],
                                               lambda w: self.desk.key("alt+v"))
        self.assertEqual((status, out, err, jobs), (2, "cancelled\n", "", []))
        # The pages went to GTK's preview file instead of a printer.
        previews = [name for name in os.listdir(self.work) if name.startswith("preview")]
        self.assertEqual(len(previews), 1)
        self.assertEqual(pdf_page_sizes(self.path(previews[0])), [POSTCARD, POSTCARD])
        self.assertEqual(self.remembered(), {})

    def test_preview_without_a_previewer_is_reported_and_leaves_no_files(self):
        # No preview program and no desktop PDF viewer: GTK would leave its preview and
        # settings files behind and show nothing.
        photo = self.photo("photo.jpg", 600, 900)
        viewers = subprocess.run(["gio", "mime", "application/pdf"], capture_output=True,
                                 text=True).stdout
        with open(os.path.join(self.config, "mimeapps.list"), "w") as f:
            f.write("[Removed Associations]\napplication/pdf=%s\n" % "".join(
                name.strip() + ";" for name in viewers.splitlines()[1:] if name.startswith("\t")))
        env = {"PATH": "/usr/bin:/bin"}  # and no evince there
        self.assertFalse(shutil.which("evince", path=env["PATH"]))
        status, out, err, jobs = self.run_tool(["100x148", photo, photo],
                                               lambda w: self.desk.key("alt+v"), env=env)
        self.assertEqual((status, out, err, jobs),
                         (1, "", "No program to show the print preview is installed. Print, or "
                                 "print to a file and open that PDF.\n", []))
        self.assertEqual([name for name in os.listdir(self.work)
                          if name.startswith(("preview", "settings"))], [])
        self.assertEqual(self.remembered(), {})

    def test_print_to_file_that_cannot_be_written_is_a_failure(self):
        photo = self.photo("photo.jpg", 600, 900)
        folder = self.path("out")
        os.makedirs(folder)

        def print_to_file(window):
            self.choose_printer("Print to File")
            # The default target is output.pdf in the working folder; with the folder gone
            # it cannot be written (tests run as root, which a read-only mode would not stop).
            os.rmdir(folder)
            self.press_print()

        status, out, err, jobs = self.run_tool(["100x148", photo], print_to_file, cwd=folder)
        self.assertEqual((status, out, jobs), (1, "", []))
        self.assertRegex(err, r"^Printing failed: .+\. Check the printer or the target file and "
                              r"try again\.\n$")
        self.assertFalse(os.path.exists(folder))
        self.assertEqual(self.remembered(), {})

    def test_a_print_server_that_never_answers_does_not_keep_the_dialog_away(self):
        # Connections are accepted (by the listening socket's backlog) and never answered.
        photo = self.photo("photo.jpg", 600, 900)
        with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as silent:
            silent.bind(("127.0.0.1", 0))
            silent.listen(16)
            server = "127.0.0.1:%d" % silent.getsockname()[1]
            proc = self.desk.spawn([BIN, "100x148", photo],
                                   env=self.tool_env({"CUPS_SERVER": server}), cwd=self.work,
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
            try:
                # libcups alone would wait a minute per request, twice.
                window = wait_until(lambda: self.windows_of(proc.pid), 60,
                                    "the print dialog despite a silent print server")[0]
                self.desk.run(["xdotool", "windowfocus", "--sync", window], timeout=10)
                self.desk.key("Escape")
                out, err = proc.communicate(timeout=60)
            finally:
                if proc.poll() is None:
                    proc.kill()
                    proc.communicate()
        self.assertEqual((proc.returncode, out, err), (2, "cancelled\n", ""))

    def test_progress_window_is_titled_and_counts_pages_of_the_total(self):
        photo = self.photo("big.jpg", 4000, 3000)
        count = 30  # enough pages for the window to stay while it is read
        seen = {}

        def print_and_watch(window):
            self.press_print()
            title = "Modaro · Print photos"
            progress = wait_until(lambda: self.desk.find_windows("^" + title + "$"), 60,
                                  "the progress window")[0]
            seen["size"] = self.desk.window_geometry(progress)
            texts = self.desk.run(["/usr/bin/python3", WINDOW_TEXTS, title],
                                  capture_output=True, text=True, timeout=60).stdout
            seen["labels"] = (json.loads(texts or "null") or {}).get("labels", [])
            shots = os.environ.get("MODARO_SCREENSHOT_DIR")
            if shots:
                self.desk.screenshot(os.path.join(shots, "print-progress.png"))

        status, out, err, jobs = self.run_tool(["A6"] + [photo] * count, print_and_watch)
        self.assertEqual((status, out, err), (0, "submitted\n", ""))
        self.assertEqual(len(jobs), 1)
        self.assertGreaterEqual(seen["size"].get("WIDTH", 0), 400, seen["size"])
        self.assertGreaterEqual(seen["size"].get("HEIGHT", 0), 100, seen["size"])
        self.assertTrue(any(re.fullmatch(r"Printing \d+ of %d" % count, label)
                            for label in seen["labels"]), seen["labels"])

    def test_print_to_file_counts_as_cancelled(self):
        photo = self.photo("photo.jpg", 600, 900)

        def print_to_file(window):
            self.choose_printer("Print to File")
            self.press_print()

        status, out, err, jobs = self.run_tool(["100x148", photo], print_to_file)
        self.assertEqual((status, out, err, jobs), (2, "cancelled\n", "", []))
        self.assertEqual(len(pdf_page_sizes(self.path("output.pdf"))), 1)
        self.assertEqual(self.remembered(), {})

    def test_actual_size_pdf_on_other_paper_is_refused_before_sending(self):
        document = write_pdf(self.path("a5.pdf"),
                             [{"media": (0, 0, 420, 595), "marks": [(0, 1, 0, 0, 0, 420, 595)]}])

        def scale_to_90(window):
            self.open_page_setup()
            self.set_scale(90)
            self.press_print()

        status, out, err, jobs = self.run_tool(["ExactPDF", document], scale_to_90)
        self.assertEqual(status, 1)
        self.assertEqual(out, "")
        self.assertEqual(err, "The printer rejected the paper size or orientation. Choose "
                              "matching paper or print the exported PDF at actual size.\n")
        self.assertEqual(jobs, [])
        self.assertEqual(self.remembered(), {})

        # The same job confirmed as offered prints on the driver's A5, at actual size.
        status, out, _, jobs = self.run_tool(["ExactPDF", document],
                                             lambda w: self.press_print())
        self.assertEqual((status, out), (0, "submitted\n"))
        job_id, attributes = self.job(jobs, "Canon_TR150_series")
        self.assertEqual(attributes.get("PageSize"), "A5")
        self.assert_pages(job_id, (419.528, 595.276), 1)

    def test_scale_chosen_in_the_dialog_still_fills_the_page(self):
        photo = self.photo("wide.jpg", 1200, 800)

        def scale_to_50(window):
            self.open_page_setup()
            self.set_scale(50)
            self.press_print()

        status, out, _, jobs = self.run_tool(["100x148", photo], scale_to_50)
        self.assertEqual((status, out), (0, "submitted\n"))
        job_id, _ = self.job(jobs, "Canon_SELPHY_CP1500")
        self.assert_pages(job_id, POSTCARD, 1)
        # GTK prints at half size and the layout doubles, so the photo still spans the width:
        # half as wide if the layout ignored the scale, cut off if GTK did not apply it.
        # (the scale reaching GTK is shown by the actual-size refusal at 90 %.)
        width, height, rows = render_page(self.cups.spooled_document(job_id), 1)
        x0, y0, x1, y1 = inked_bounds(rows)
        self.assertLessEqual(x0, 1)
        self.assertGreaterEqual(x1, width - 1)
        self.assertAlmostEqual(y0, height - y1, delta=2)

    def test_photo_damaged_after_start_prints_blank_and_reports(self):
        good = self.photo("good.jpg", 600, 900)
        bad = self.photo("bad.jpg", 600, 900)

        def damage_then_print(window):
            damage(bad)
            self.desk.key("Return")

        status, out, err, jobs = self.run_tool(["100x148", good, bad], damage_then_print,
                                               env={"LANGUAGE": "zh_CN:en"})
        self.assertEqual((status, out), (1, ""))
        self.assertEqual(err, "无法解码打印照片：bad.jpg\n")
        # The job was already sent: the good photo and a blank page.
        job_id, attributes = self.job(jobs, "Canon_SELPHY_CP1500")
        self.assertEqual(attributes.get("job-name"), "衣境 · 照片打印")
        self.assert_pages(job_id, POSTCARD, 2)
        self.assertIsNotNone(inked_bounds(render_page(self.cups.spooled_document(job_id), 1)[2]))
        self.assertIsNone(inked_bounds(render_page(self.cups.spooled_document(job_id), 2)[2]))
        self.assertEqual(self.remembered(), {})


if __name__ == "__main__":
    unittest.main()
