"""Shared set-up for ModaroPicker's end-to-end tests: where the program and the test kit are."""

import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools", "testkit"))

# The program under test: the first argument after the script, else the bundle's copy.
PICKER = os.environ.get("MODARO_PICKER") or os.path.join(
    HERE, "..", "..", "build", "Modaro", "bin", "ModaroPicker")


def take_program_argument():
    """Lets `python3 test.py /path/to/ModaroPicker [unittest args]` name the program."""
    global PICKER
    if len(sys.argv) > 1 and os.path.basename(sys.argv[1]) == "ModaroPicker":
        PICKER = os.path.abspath(sys.argv.pop(1))
    return PICKER
