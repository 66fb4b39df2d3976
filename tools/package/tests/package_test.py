"""The Debian package as a user gets it: tools/package.sh builds it from the bundle, it is
unpacked into a scratch root (dpkg-deb -x, as dpkg would place it, without installing),
and each program runs from there: ModaroVision on a real photo, ModaroPicker's logo mode,
and the launcher, started through the PATH link, to its painted workbench page. The
package is checked with desktop-file-validate and lintian."""

import glob
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.abspath(os.path.join(HERE, "..", "..", ".."))
sys.path.insert(0, os.path.join(SOURCE, "launcher", "tests"))
sys.path.insert(0, os.path.join(SOURCE, "tools", "testkit"))

from launcher_e2e import (HeadlessDesktop, WorkbenchPort, post_json, port_open, records,  # noqa: E402
                          rerun_in_private_network, stop_session_processes, wait_until,
                          wait_until_gone)
from picker_fixtures import LOGO_CONTENT, make_pdf  # noqa: E402
import vision_photos  # noqa: E402

BUILD = os.path.abspath(os.environ.get("MODARO_BUILD_DIR", os.path.join(SOURCE, "build")))
PACKAGE_SCRIPT = os.path.join(SOURCE, "tools", "package.sh")
PREFIX = "usr/lib/modaro"
ARTIFACTS = os.path.join(BUILD, "test-artifacts", "package")

# What lintian may still say about the package, each with the reason it stays.
ACCEPTED_LINTIAN_TAGS = {
}


def png_size(path):
    with open(path, "rb") as png:
        head = png.read(24)
    if head[:8] != b"\x89PNG\r\n\x1a\n" or head[12:16] != b"IHDR":
        raise AssertionError(f"{path} is not a PNG")
    return struct.unpack(">II", head[16:24])


def clean_environment(**extra):
    """The caller's environment without anything that could point a program back at the
    build tree instead of the unpacked package."""
    env = {key: value for key, value in os.environ.items()
           if key not in ("MODARO_BUNDLE", "MODARO_MODELS", "LD_LIBRARY_PATH")}
    env.update(extra)
    return env


class PackageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="modaro-package-test-")
        try:
            out = os.path.join(cls.work, "out")
            os.mkdir(out)
            made = subprocess.run([PACKAGE_SCRIPT, "--output", out], env=clean_environment(
                MODARO_BUILD_DIR=BUILD), capture_output=True, text=True, timeout=900)
            if made.returncode != 0:
                raise AssertionError(f"package.sh failed ({made.returncode}):\n{made.stderr}")
            cls.deb = made.stdout.strip()
            cls.root = os.path.join(cls.work, "root")
            subprocess.run(["dpkg-deb", "-x", cls.deb, cls.root], check=True, timeout=300)
            with open(os.path.join(BUILD, "Modaro", "resources", "Info.json")) as info:
                cls.info = json.load(info)
        except BaseException:
            shutil.rmtree(cls.work, ignore_errors=True)
            raise

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work, ignore_errors=True)

    def installed(self, *path):
        return os.path.join(self.root, *path)

    def field(self, name):
        return subprocess.run(["dpkg-deb", "-f", self.deb, name], capture_output=True, text=True,
                              check=True).stdout.strip()

    def test_package_is_named_by_version_and_lands_in_the_output_folder(self):
        version = self.info["CFBundleShortVersionString"]
        arch = subprocess.run(["dpkg", "--print-architecture"], capture_output=True, text=True,
                              check=True).stdout.strip()
        self.assertEqual(self.deb, os.path.join(self.work, "out", f"modaro_{version}_{arch}.deb"))
        self.assertEqual(os.listdir(os.path.dirname(self.deb)), [os.path.basename(self.deb)],
                         "nothing but the package is left in the output folder")
        self.assertEqual(self.field("Version"), version)
        self.assertEqual(self.field("Package"), "modaro")

    def test_layout_puts_the_bundle_under_one_prefix_and_the_entry_where_desktops_look(self):
        for program in ("ModaroLauncher", "ModaroVision", "ModaroPrint", "ModaroPicker"):
            self.assertTrue(os.access(self.installed(PREFIX, "bin", program), os.X_OK), program)
        for resource in ("lib/libonnxruntime.so.1", "resources/Info.json",
                         "resources/models/SHA256SUMS", "resources/ModaroWorkbench/app.py"):
            self.assertTrue(os.path.isfile(self.installed(PREFIX, resource)), resource)
        self.assertEqual(glob.glob(self.installed(PREFIX, "**", "__pycache__"), recursive=True), [])

        link = self.installed("usr", "bin", "modaro")
        self.assertFalse(os.path.isabs(os.readlink(link)), "a link that holds in any root")
        self.assertEqual(os.path.realpath(link),
                         os.path.realpath(self.installed(PREFIX, "bin", "ModaroLauncher")))

        entry = self.installed("usr", "share", "applications", "com.nimbra.Modaro.desktop")
        with open(entry, encoding="utf-8") as text:
            lines = text.read().splitlines()
        self.assertIn("Exec=modaro %u", lines)
        self.assertIn("MimeType=x-scheme-handler/nimbra-modaro;", lines)
        self.assertIn("Icon=com.nimbra.Modaro", lines)
        self.assertTrue(os.path.isfile(self.installed(
            "usr", "share", "icons", "hicolor", "scalable", "apps", "com.nimbra.Modaro.svg")))
        checked = subprocess.run(["desktop-file-validate", entry], capture_output=True, text=True)
        self.assertEqual((checked.returncode, checked.stdout + checked.stderr), (0, ""))

    def test_dependencies_are_computed_from_the_programs_libraries(self):
        depends = [d.strip().split()[0] for d in self.field("Depends").split(",")]
        # One library of each program that dpkg-shlibdeps must have found; the bundled
        # ONNX Runtime is the package's own and needs no package.
        for package in ("libc6", "libgtk-4-1", "libwebkitgtk-6.0-4", "libvips42", "libcups2",
                        "libpoppler-glib8", "libtesseract5", "libstdc++6", "python3",
                        "tesseract-ocr-chi-tra"):
            self.assertIn(package, depends)
        self.assertFalse([d for d in depends if "onnxruntime" in d], depends)
        self.assertEqual(self.field("Recommends"), "fonts-noto-cjk")

    def test_maintainer_scripts_refresh_the_desktop_caches_only_where_present(self):
        control = os.path.join(self.work, "control")
        subprocess.run(["dpkg-deb", "-e", self.deb, control], check=True)
        for script in ("postinst", "postrm"):
            path = os.path.join(control, script)
            self.assertTrue(os.access(path, os.X_OK), script)
            checked = subprocess.run(["sh", "-n", path], capture_output=True, text=True)
            self.assertEqual(checked.returncode, 0, checked.stderr)
            # Run against an empty PATH: a system without the desktop tools is fine.
            for argument in ("configure", "remove"):
                ran = subprocess.run(["/bin/sh", path, argument], env={"PATH": "/nonexistent"},
                                     capture_output=True, text=True)
                self.assertEqual((ran.returncode, ran.stderr), (0, ""), (script, argument))

    def test_lintian_reports_no_errors_and_only_the_accepted_warnings(self):
        # Lintian leaves a database file in its temporary folder: keep it in ours.
        checked = subprocess.run(["lintian", "--no-cfg", "--display-level", ">=warning",
                                  self.deb], capture_output=True, text=True, timeout=900,
                                 env=dict(os.environ, TMPDIR=self.work))
        self.assertNotIn(checked.returncode, (2,), checked.stderr)
        tags = set()
        for line in checked.stdout.splitlines():
            severity, _, rest = line.partition(": ")
            self.assertNotEqual(severity, "E", checked.stdout)
            tags.add(rest.split()[1] if len(rest.split()) > 1 else rest)
        self.assertEqual(tags - set(ACCEPTED_LINTIAN_TAGS), set(), checked.stdout)

    def test_vision_finds_its_models_and_runtime_from_the_prefix(self):
        program = self.installed(PREFIX, "bin", "ModaroVision")
        ran = subprocess.run([program, "pose", vision_photos.astronaut()], env=clean_environment(),
                             capture_output=True, text=True, timeout=300)
        self.assertEqual(ran.returncode, 0, ran.stderr)
        found = json.loads(ran.stdout)
        self.assertEqual(len(found["faces"]), 1, found)
        self.assertTrue(found["poses"] and "nose" in found["poses"][0], found)

    def test_picker_renders_a_logo_from_the_prefix(self):
        pdf = make_pdf(os.path.join(self.work, "logo.pdf"), media=(600, 800), content=LOGO_CONTENT)
        png = os.path.join(self.work, "logo.png")
        ran = subprocess.run([self.installed(PREFIX, "bin", "ModaroPicker"), "--logo-pdf", pdf, png],
                             env=clean_environment(), capture_output=True, text=True, timeout=300)
        self.assertEqual(ran.returncode, 0, ran.stderr)
        self.assertEqual(png_size(png), (2400, 3200))

    def test_print_tool_starts_from_the_prefix(self):
        # A whole job needs a print server and the dialog (print/tests does that); here the
        # program loads its libraries from the prefix and answers a run without a paper.
        ran = subprocess.run([self.installed(PREFIX, "bin", "ModaroPrint")], capture_output=True,
                             text=True, env=clean_environment(LANGUAGE="en"), timeout=120)
        self.assertEqual((ran.returncode, ran.stderr.strip()),
                         (1, "Choose a paper size and provide a file to print."))

    def test_launcher_on_path_starts_its_own_service_and_paints_the_workbench(self):
        port = WorkbenchPort().__enter__()
        self.addCleanup(port.__exit__)
        path = self.installed("usr", "bin") + os.pathsep + os.environ.get("PATH", "/usr/bin:/bin")
        desk = HeadlessDesktop(window_manager=True, extra_env={
            "MODARO_SAMPLE_TEST_ENDPOINTS": "1", "PATH": path}).__enter__()
        self.addCleanup(desk.__exit__, None, None, None)
        self.addCleanup(lambda: wait_until_gone(port_open, 30, "the workbench port to be free"))
        self.addCleanup(stop_session_processes, desk)
        stderr = open(os.path.join(desk.home, "launcher.err"), "w+")
        self.addCleanup(stderr.close)

        def log():
            stderr.seek(0)
            return stderr.read()

        # As the desktop entry starts it: by name, from PATH.
        desk.spawn(["modaro"], stdout=subprocess.DEVNULL, stderr=stderr)
        wait_until(lambda: records("loaded"), 120,
                   lambda: "the workbench page to report 'loaded'; launcher log:\n" + log())
        wait_until(lambda: desk.find_windows("^衣境 "), 30, "the workbench window")
        os.makedirs(ARTIFACTS, exist_ok=True)
        desk.screenshot_when_painted(os.path.join(ARTIFACTS, "workbench-from-package.png"),
                                     timeout=60)

        launch = post_json("__test/launch")
        folder = os.path.realpath(self.installed(PREFIX, "resources", "ModaroWorkbench"))
        self.assertEqual(os.path.realpath(launch["cwd"]), folder)
        self.assertEqual(launch["orig_argv"][1:],
                         ["-B", "-u", os.path.join(folder, "app.py"), "--port", "9786"])
        self.assertEqual(launch["env"]["MODARO_RELEASE_VERSION"],
                         self.info["CFBundleShortVersionString"])


class PackageScriptErrorsTest(unittest.TestCase):
    def test_bad_requests_say_what_to_do_and_write_nothing(self):
        with tempfile.TemporaryDirectory(prefix="modaro-package-errors-") as scratch:
            out = os.path.join(scratch, "out")
            os.mkdir(out)
            unconfigured = os.path.join(scratch, "build")
            os.mkdir(unconfigured)
            cases = [
                (["--output", out], unconfigured, "run ./tools/setup.sh first"),
                (["--output", os.path.join(scratch, "missing")], BUILD, "does not exist"),
                (["--output"], BUILD, "--output needs a folder"),
                (["--bogus"], BUILD, "unknown argument '--bogus'"),
            ]
            for arguments, build, message in cases:
                with self.subTest(arguments=arguments):
                    ran = subprocess.run([PACKAGE_SCRIPT, *arguments], capture_output=True,
                                         text=True, env=clean_environment(MODARO_BUILD_DIR=build),
                                         timeout=120)
                    self.assertEqual(ran.returncode, 1, ran.stderr)
                    self.assertIn(message, ran.stderr)
                    self.assertEqual(ran.stdout, "")
                    self.assertEqual(os.listdir(out), [])


if __name__ == "__main__":
    rerun_in_private_network()
    unittest.main()
