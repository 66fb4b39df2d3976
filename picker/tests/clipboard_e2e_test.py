"""End to end: the photo clipboard between real X11 clients under Xvfb: ModaroPicker's
background owner, a second ModaroPicker reading, and xclip as the other program."""

import json
import os
import signal
import tempfile
import time
import unittest

import picker_e2e
from headless import HeadlessDesktop, find_processes
from waiting import wait_until

PICKER = picker_e2e.take_program_argument()


class PhotoClipboard(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.desk = HeadlessDesktop().__enter__()
        cls.workdir = tempfile.mkdtemp(prefix="picker-clip-")

    @classmethod
    def tearDownClass(cls):
        for pid in cls.owners() + cls.xclip_pids():
            os.kill(pid, signal.SIGTERM)
        cls.desk.__exit__(None, None, None)
        os.rmdir(cls.workdir)

    @classmethod
    def owners(cls):
        """Live ModaroPicker processes on this test's display (the clipboard owners)."""
        found = []
        for entry in os.listdir("/proc"):
            if not entry.isdigit():
                continue
            try:
                if os.path.realpath(f"/proc/{entry}/exe") != os.path.realpath(PICKER):
                    continue
                with open(f"/proc/{entry}/environ", "rb") as f:
                    env = f.read().split(b"\0")
                with open(f"/proc/{entry}/stat") as f:
                    state = f.read().rsplit(")", 1)[1].split()[0]
            except OSError:
                continue
            if f"DISPLAY={cls.desk.display}".encode() in env and state != "Z":
                found.append(int(entry))
        return found

    def picker(self, action, stdin=b""):
        return self.desk.run([PICKER, "--photo-clipboard", action], input=stdin,
                             capture_output=True, cwd=self.workdir, timeout=30)

    def read(self):
        result = self.picker("read")
        self.assertEqual(result.returncode, 0, result)
        self.assertEqual(result.stderr, b"")
        return result.stdout

    def xclip_in(self, data, target=None):
        argv = ["xclip", "-selection", "clipboard"]
        if target:
            argv += ["-t", target]
        self.desk.run(argv, input=data, check=True, timeout=10)

    def xclip_out(self, target=None):
        argv = ["xclip", "-o", "-selection", "clipboard"]
        if target:
            argv += ["-t", target]
        return self.desk.run(argv, capture_output=True, timeout=10).stdout

    def test_write_then_read_from_other_processes(self):
        paths = ["/tmp/a dir/ü ñ #1.txt", "/tmp/b.jpg", "/tmp/line\nbreak.jpg", "rel/c.jpg"]
        expected = paths[:3] + [os.path.join(self.workdir, "rel/c.jpg")]
        started = time.monotonic()
        # capture_output: the owner left behind must not hold our pipes open.
        written = self.picker("write", json.dumps(paths).encode())
        self.assertLess(time.monotonic() - started, 20, "write returned")
        self.assertEqual((written.returncode, written.stdout, written.stderr), (0, b"", b""))
        owners = self.owners()
        self.assertEqual(len(owners), 1, "one background owner serves the clipboard")

        out = self.read()
        self.assertNotIn(b"\n", out)
        self.assertIn(b'"\\/tmp\\/b.jpg"', out, "slashes escaped as the encoder does")
        self.assertEqual(json.loads(out), expected)

        targets = self.xclip_out("TARGETS").decode().split()
        for target in ("text/uri-list", "x-special/gnome-copied-files", "UTF8_STRING"):
            self.assertIn(target, targets)
        self.assertEqual(self.xclip_out("text/uri-list").decode().split("\r\n")[:2],
                         ["file:///tmp/a%20dir/%C3%BC%20%C3%B1%20%231.txt", "file:///tmp/b.jpg"])
        self.assertTrue(self.xclip_out("x-special/gnome-copied-files").startswith(b"copy\nfile:"))

        # Another program takes the clipboard: the owner goes away.
        self.xclip_in(b"someone else's text")
        wait_until(lambda: not self.owners(), 10, "owner ended after losing the clipboard")
        self.assertEqual(self.read(), b"[]", "text only: no files")

    def test_a_second_write_replaces_the_first_owner(self):
        self.assertEqual(self.picker("write", b'["/tmp/one.jpg"]').returncode, 0)
        self.assertEqual(self.picker("write", b'["/tmp/two.jpg"]').returncode, 0)
        wait_until(lambda: len(self.owners()) == 1, 10)
        self.assertEqual(json.loads(self.read()), ["/tmp/two.jpg"])

    def test_reads_files_copied_by_another_program(self):
        cases = [
            ("uri list", "text/uri-list",
             b"# from a file manager\r\nfile:///srv/photos/IMG%201.JPG\r\nfile:///srv/b.jpg\r\n",
             ["/srv/photos/IMG 1.JPG", "/srv/b.jpg"]),
            ("only the older file-manager list", "x-special/gnome-copied-files",
             b"cut\nfile:///srv/old%20form.jpg\nfile:///srv/z.jpg", ["/srv/old form.jpg",
                                                                     "/srv/z.jpg"]),
            ("plain text", None, b"/srv/not-a-file-list.jpg", []),
            ("one-slash file URIs", "text/uri-list", b"file:/srv/one%20slash.jpg\n",
             ["/srv/one slash.jpg"]),
        ]
        for name, target, data, expected in cases:
            with self.subTest(name):
                self.xclip_in(data, target)
                self.assertEqual(json.loads(self.read()), expected)

    def test_empty_clipboard_reads_as_empty_list(self):
        self.xclip_in(b"x")
        # Ending the owner leaves the clipboard without any owner.
        for pid in self.xclip_pids():
            os.kill(pid, signal.SIGTERM)
        wait_until(lambda: not self.xclip_pids(), 5)
        self.assertEqual(self.read(), b"[]")

    def test_an_owner_that_stops_answering_is_a_failure_not_an_empty_clipboard(self):
        self.assertEqual(self.picker("write", b'["/tmp/held.jpg"]').returncode, 0)
        owner = wait_until(lambda: self.owners(), 10, "the clipboard owner")[0]
        os.kill(owner, signal.SIGSTOP)
        try:
            result = self.picker("read")
            self.assertEqual((result.returncode, result.stdout, result.stderr), (65, b"", b""))
        finally:
            os.kill(owner, signal.SIGCONT)
        # Answering again, it serves the files as before.
        self.assertEqual(json.loads(self.read()), ["/tmp/held.jpg"])

    @classmethod
    def xclip_pids(cls):
        return find_processes("xclip", f"DISPLAY={cls.desk.display}")

    def test_bad_input_leaves_the_clipboard_as_it_was(self):
        self.xclip_in(b"keep me")
        for stdin in (b'{"paths": ["/tmp/a.jpg"]}', b"/tmp/a.jpg", b"[]", b'["/tmp/a.jpg", 7]',
                      b'[""]', b""):
            with self.subTest(stdin):
                result = self.picker("write", stdin)
                self.assertEqual((result.returncode, result.stdout, result.stderr),
                                 (65, b"", b""))
                self.assertEqual(self.xclip_out(), b"keep me")
        self.assertEqual(self.owners(), [])

    def test_unknown_action_exits_65(self):
        self.xclip_in(b"keep me")
        result = self.picker("copy", b'["/tmp/a.jpg"]')
        self.assertEqual((result.returncode, result.stdout, result.stderr), (65, b"", b""))
        self.assertEqual(self.xclip_out(), b"keep me")

    def test_large_list_travels_in_increments(self):
        paths = [f"/srv/shoot/{i:05d}/" + "long-folder-name-" * 6 + "IMG.JPG" for i in range(4000)]
        self.assertEqual(self.picker("write", json.dumps(paths).encode()).returncode, 0)
        self.assertEqual(json.loads(self.read()), paths)
        self.assertEqual(self.xclip_out("text/uri-list").count(b"\r\n"), len(paths))


if __name__ == "__main__":
    unittest.main()
