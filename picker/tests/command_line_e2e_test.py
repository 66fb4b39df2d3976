"""End to end: the usage line and exit status 64, straight from the program."""

import subprocess
import unittest

import picker_e2e

PICKER = picker_e2e.take_program_argument()
USAGE = b"Usage: ModaroPicker <title> [message] [initial-folder]\n"


class CommandLine(unittest.TestCase):
    def test_wrong_argument_counts_print_the_usage_line(self):
        for arguments in ([], ["a", "b", "c", "d"], ["--logo-pdf", "in.pdf", "out.png", "x"],
                          ["--photo-clipboard", "read", "x", "y", "z"]):
            with self.subTest(arguments):
                # No display: a chooser, had one been chosen, could not open either.
                result = subprocess.run([PICKER, *arguments], capture_output=True, timeout=30,
                                        env={"PATH": "/usr/bin:/bin"})
                self.assertEqual((result.returncode, result.stdout, result.stderr),
                                 (64, b"", USAGE))

    def test_a_chooser_without_a_display_chooses_nothing(self):
        result = subprocess.run([PICKER, "--photo-clipboard"], capture_output=True, timeout=30,
                                env={"PATH": "/usr/bin:/bin"})
        self.assertEqual((result.returncode, result.stdout, result.stderr), (0, b"", b""))

    def test_clipboard_without_any_display_fails_quietly(self):
        for action in ("read", "write"):
            with self.subTest(action):
                result = subprocess.run([PICKER, "--photo-clipboard", action],
                                        input=b'["/tmp/a.jpg"]', capture_output=True,
                                        timeout=30, env={"PATH": "/usr/bin:/bin"})
                self.assertEqual((result.returncode, result.stdout, result.stderr),
                                 (65, b"", b""))


if __name__ == "__main__":
    unittest.main()
