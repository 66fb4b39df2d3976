"""End to end: the photo clipboard in a Wayland session without X (weston nested in Xvfb),
where ModaroPicker goes through wl-copy and wl-paste."""

import json
import os
import signal
import subprocess
import unittest

import picker_e2e
from headless import HeadlessDesktop, find_processes
from waiting import wait_until

PICKER = picker_e2e.take_program_argument()
SOCKET = "modaro-picker-wl"


class WaylandPhotoClipboard(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.desk = HeadlessDesktop().__enter__()
        try:
            cls.desk.spawn(["weston", "--backend=x11-backend.so", "--use-pixman",
                            f"--socket={SOCKET}", "--idle-time=0"],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            socket = os.path.join(cls.desk.env["XDG_RUNTIME_DIR"], SOCKET)
            wait_until(lambda: os.path.exists(socket), 20, "weston's socket")
            cls.env = dict(cls.desk.env, WAYLAND_DISPLAY=SOCKET)
            cls.env.pop("DISPLAY")
        except BaseException:
            cls.desk.__exit__(None, None, None)
            raise

    @classmethod
    def tearDownClass(cls):
        for pid in cls.serving_copies():
            os.kill(pid, signal.SIGTERM)
        cls.desk.__exit__(None, None, None)

    @classmethod
    def serving_copies(cls):
        """The wl-copy processes and ModaroPicker owners left serving this session's
        clipboard."""
        return (find_processes("wl-copy", f"WAYLAND_DISPLAY={SOCKET}") +
                find_processes("ModaroPicker", f"WAYLAND_DISPLAY={SOCKET}"))

    def offered_types(self):
        return self.run_in_session(["wl-paste", "--list-types"]).stdout.decode().split()

    def run_in_session(self, argv, stdin=b""):
        return subprocess.run(argv, input=stdin, env=self.env, capture_output=True, timeout=30)

    def test_write_then_read_and_bad_input(self):
        paths = ["/srv/a dir/ü #1.jpg", "/srv/b.jpg"]
        written = self.run_in_session([PICKER, "--photo-clipboard", "write"],
                                      json.dumps(paths).encode())
        self.assertEqual((written.returncode, written.stdout, written.stderr), (0, b"", b""))
        read = self.run_in_session([PICKER, "--photo-clipboard", "read"])
        self.assertEqual(read.returncode, 0)
        self.assertEqual(json.loads(read.stdout), paths)
        pasted = self.run_in_session(["wl-paste", "--type", "text/uri-list"]).stdout
        self.assertTrue(pasted.startswith(b"file:///srv/a%20dir/"), pasted)
        # File managers that read only the older list get it from the same owner.
        self.assertIn("x-special/gnome-copied-files", self.offered_types())
        older = self.run_in_session(["wl-paste", "--no-newline", "--type",
                                     "x-special/gnome-copied-files"]).stdout
        self.assertEqual(older, b"copy\nfile:///srv/a%20dir/%C3%BC%20%231.jpg\n"
                                b"file:///srv/b.jpg")

        for stdin in (b"[]", b'{"a": 1}', b"not json"):
            with self.subTest(stdin):
                bad = self.run_in_session([PICKER, "--photo-clipboard", "write"], stdin)
                self.assertEqual(bad.returncode, 65)
                read = self.run_in_session([PICKER, "--photo-clipboard", "read"])
                self.assertEqual(json.loads(read.stdout), paths, "clipboard untouched")

    def test_reads_the_older_file_list_and_text(self):
        for target, data, expected in (
                ("x-special/gnome-copied-files", b"copy\nfile:///srv/old%20one.jpg",
                 ["/srv/old one.jpg"]),
                ("text/plain", b"just words", [])):
            with self.subTest(target):
                # wl-copy leaves a server behind holding its output: no pipes for it.
                copied = subprocess.run(["wl-copy", "--type", target], input=data, env=self.env,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                        timeout=30)
                self.assertEqual(copied.returncode, 0)
                wait_until(lambda: target in self.offered_types(), 10, f"{target} offered")
                read = self.run_in_session([PICKER, "--photo-clipboard", "read"])
                self.assertEqual(read.returncode, 0)
                self.assertEqual(json.loads(read.stdout), expected)

    def test_an_empty_clipboard_reads_as_empty_and_no_compositor_fails(self):
        cleared = subprocess.run(["wl-copy", "--clear"], env=self.env, stdout=subprocess.DEVNULL,
                                 stderr=subprocess.DEVNULL, timeout=30)
        self.assertEqual(cleared.returncode, 0)
        wait_until(lambda: not self.offered_types(), 10, "the clipboard emptied")
        read = self.run_in_session([PICKER, "--photo-clipboard", "read"])
        self.assertEqual((read.returncode, read.stdout, read.stderr), (0, b"[]", b""))

        # A session whose compositor is gone: a failure, not an empty clipboard.
        gone = dict(self.env, WAYLAND_DISPLAY="modaro-picker-no-such-compositor")
        for action, stdin in (("read", b""), ("write", b'["/srv/a.jpg"]')):
            with self.subTest(action):
                result = subprocess.run([PICKER, "--photo-clipboard", action], input=stdin,
                                        env=gone, capture_output=True, timeout=30)
                self.assertEqual((result.returncode, result.stdout, result.stderr),
                                 (65, b"", b""))


if __name__ == "__main__":
    unittest.main()
