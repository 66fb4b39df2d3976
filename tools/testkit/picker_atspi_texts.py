"""Prints, as JSON, the names of the labels and buttons and the contents of the text
entries of the window whose title is the first argument, as the accessibility bus shows
them (null when no such window appears within 20 s). Run with /usr/bin/python3 in the
desktop's environment (session bus), with the program under test started without
NO_AT_BRIDGE/GTK_A11Y=none."""

import json
import sys

import gi
from waiting import WaitTimeout, wait_until

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402


def walk(node, depth=0):
    if node is None or depth > 40:
        return
    yield node
    for i in range(node.get_child_count()):
        yield from walk(node.get_child_at_index(i), depth + 1)


def find_window(title):
    desktop = Atspi.get_desktop(0)
    for a in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(a)
        for w in range(app.get_child_count() if app else 0):
            window = app.get_child_at_index(w)
            if window and window.get_name() == title:
                return window
    return None


def main():
    title = sys.argv[1]
    try:
        window = wait_until(lambda: find_window(title), 20, f"a window titled {title}")
    except WaitTimeout:
        print(json.dumps(None))
        return
    texts = {"labels": [], "buttons": [], "entries": []}
    for node in walk(window):
        role = node.get_role_name()
        if role == "label":
            texts["labels"].append(node.get_name())
        elif role in ("button", "push button", "toggle button"):
            texts["buttons"].append(node.get_name())
        elif role in ("text", "entry"):
            # GTK 4.8 answers an end offset of -1 with nothing: ask for the count.
            texts["entries"].append(
                Atspi.Text.get_text(node, 0, Atspi.Text.get_character_count(node)))
    print(json.dumps(texts))


if __name__ == "__main__":
    main()
