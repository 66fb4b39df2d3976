"""Prints, as JSON, what a screen reader finds of one program on the accessibility bus:

    atspi_tree.py PID

    {"windows": [node, ...],      the program's windows and everything under them
     "web_pages": [node, ...]}    page trees that web processes publish on the bus but
                                  that no window holds (each with "parent", where it
                                  hangs: the null object when it hangs nowhere)

A node is {"role": "heading", "name": "...", "children": [node, ...]}. Windows are
empty until the program has registered. Run with /usr/bin/python3 in the desktop's
environment (its session bus, where org.a11y.Bus gives the accessibility bus), with the
program started with GTK_A11Y=atspi and NO_AT_BRIDGE=0.

WebKitGTK publishes each page's tree from its web process under
/org/a11y/webkit/accessible/; the UI toolkit hangs it under the web view's node when it
can embed another process's tree (GTK 4.14 and later)."""

import json
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, Gio, GLib  # noqa: E402

DEEPEST = 40
WEB_PAGES = "/org/a11y/webkit/accessible"
ACCESSIBLE = "org.a11y.atspi.Accessible"


def tree(node, depth=0):
    if node is None or depth > DEEPEST:
        return None
    children = []
    for i in range(node.get_child_count()):
        child = tree(node.get_child_at_index(i), depth + 1)
        if child is not None:
            children.append(child)
    return {"role": node.get_role_name(), "name": node.get_name(), "children": children}


def windows_of(pid):
    desktop = Atspi.get_desktop(0)
    for a in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(a)
        if app is not None and app.get_process_id() == pid:
            return [tree(app.get_child_at_index(w)) for w in range(app.get_child_count())]
    return []


class Bus:
    """The accessibility bus read directly: trees that hang under no application can
    only be reached by their owner's name and object path."""

    def __init__(self):
        session = Gio.bus_get_sync(Gio.BusType.SESSION)
        address = session.call_sync("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress",
                                    None, GLib.VariantType("(s)"), 0, 5000, None).unpack()[0]
        self.connection = Gio.DBusConnection.new_for_address_sync(
            address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT
            | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)

    def call(self, owner, path, interface, method, args=None):
        return self.connection.call_sync(owner, path, interface, method, args, None, 0, 5000,
                                         None).unpack()

    def prop(self, owner, path, name):
        return self.call(owner, path, "org.freedesktop.DBus.Properties", "Get",
                         GLib.Variant("(ss)", (ACCESSIBLE, name)))[0]

    def tree(self, owner, path, depth=0):
        if depth > DEEPEST:
            return None
        role = Atspi.role_get_name(Atspi.Role(self.call(owner, path, ACCESSIBLE, "GetRole")[0]))
        children = [self.tree(child_owner, child_path, depth + 1)
                    for child_owner, child_path in self.call(owner, path, ACCESSIBLE, "GetChildren")[0]]
        return {"role": role, "name": self.prop(owner, path, "Name"),
                "children": [child for child in children if child is not None]}

    def web_pages(self):
        pages = []
        names = self.call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                          "ListNames")[0]
        for owner in (name for name in names if name.startswith(":")):
            try:
                shown = self.call(owner, WEB_PAGES, "org.freedesktop.DBus.Introspectable",
                                  "Introspect")[0]
            except GLib.Error:
                continue  # not a web process, or gone meanwhile
            for node in Gio.DBusNodeInfo.new_for_xml(shown).nodes:
                path = f"{WEB_PAGES}/{node.path}"
                page = self.tree(owner, path)
                page["parent"] = list(self.prop(owner, path, "Parent"))
                pages.append(page)
        return pages


def main():
    pid = int(sys.argv[1])
    print(json.dumps({"windows": [w for w in windows_of(pid) if w is not None],
                      "web_pages": Bus().web_pages()}, ensure_ascii=False))


if __name__ == "__main__":
    main()
