"""What a screen reader finds of the real launcher: the workbench window, the page's
content, the About panel with its named icon and the release notes, as dialogs.

The desktop gets its own accessibility bus: the test starts the bus launcher on the
desktop's private session bus before ModaroLauncher (so nothing else is activated
for it) and stops it by its process id with the desktop.

When run as root with unshare available, the test runs in its own network namespace,
so the workbench port it uses is its own."""

import json
import os
import subprocess
import unittest

if __name__ == "__main__":
    from launcher_e2e import rerun_in_private_network
    rerun_in_private_network()

from launcher_e2e import HERE, LauncherTestCase, open_workbench, records, wait_until  # noqa: E402

TREE = os.path.join(HERE, "..", "..", "tools", "testkit", "atspi_tree.py")
BUS_LAUNCHER = "/usr/libexec/at-spi-bus-launcher"
NULL_OBJECT = "/org/a11y/atspi/null"


def nodes(node):
    yield node
    for child in node["children"]:
        yield from nodes(child)


def find(tree, role, name):
    return next((n for n in nodes(tree) if n["role"] == role and n["name"] == name), None)


def gtk_embeds_other_processes():
    """GTK hangs another process's accessible tree under a widget from 4.14 on; the web
    view needs that to show its page (WebKitGTK publishes the page from its web process)."""
    version = subprocess.run(["pkg-config", "--modversion", "gtk4"], capture_output=True,
                             text=True, check=True).stdout.strip()
    return tuple(int(part) for part in version.split(".")[:2]) >= (4, 14)


class AccessibilityTest(LauncherTestCase):
    def start_accessibility_bus(self):
        bus = self.desk.spawn([BUS_LAUNCHER, "--launch-immediately"], stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL)

        def owner():
            asked = self.desk.run(["gdbus", "call", "--session", "--dest", "org.freedesktop.DBus",
                                   "--object-path", "/org/freedesktop/DBus", "--method",
                                   "org.freedesktop.DBus.GetConnectionUnixProcessID", "org.a11y.Bus"],
                                  capture_output=True, text=True, timeout=10)
            return asked.returncode == 0 and asked.stdout
        shown = wait_until(owner, 30, "the accessibility bus launcher to own org.a11y.Bus")
        self.assertIn(f"uint32 {bus.pid},", shown, "org.a11y.Bus belongs to the test's bus launcher")

    def tree(self, run):
        shown = self.desk.run(["/usr/bin/python3", TREE, str(run.proc.pid)], capture_output=True,
                              text=True, timeout=120)
        self.assertEqual(shown.returncode, 0, shown.stderr)
        return json.loads(shown.stdout)

    def window(self, run, role, name):
        def found():
            return next((w for w in self.tree(run)["windows"]
                         if w["role"] == role and w["name"] == name), None)
        return wait_until(found, 30, f"a window {name!r} with the role {role!r}")

    def action(self, name):
        self.desk.run(["gdbus", "call", "--session", "--dest", "com.nimbra.Modaro",
                       "--object-path", "/com/nimbra/Modaro", "--method",
                       "org.gtk.Actions.Activate", name, "[]", "{}"],
                      timeout=20, check=True, capture_output=True)

    def test_the_window_the_page_and_the_panels_reach_a_screen_reader(self):
        self.start_accessibility_bus()
        self.service()
        run, _ = open_workbench(self.desk, records,
                                env={"GTK_A11Y": "atspi", "NO_AT_BRIDGE": "0"})
        self.addCleanup(run.close)

        window = self.window(run, "frame", "衣境 0.1.0")
        web_view = next((n for n in nodes(window) if n["name"] == "WebKitWebView"), None)
        self.assertIsNotNone(web_view, window)

        with self.subTest("the page's content"):
            def page_with_heading():
                pages = self.tree(run)["web_pages"]
                return next((p for p in pages if find(p, "heading", "衣境工作台")), None)
            page = wait_until(page_with_heading, 30, "the workbench page's heading on the bus")
            self.assertIsNotNone(find(page, "push button", "导入照片…"), page)
            if gtk_embeds_other_processes():
                window = self.window(run, "frame", "衣境 0.1.0")
                self.assertIsNotNone(find(window, "heading", "衣境工作台"), window)
            else:
                # GTK before 4.14 cannot hang the page under the web view: the page is
                # on the bus, complete, but no window holds it.
                self.assertEqual(page["parent"][1], NULL_OBJECT, page["parent"])
                self.assertEqual(web_view["children"], [])

        with self.subTest("the About panel"):
            self.action("show-about")
            about = self.window(run, "dialog", "关于衣境")
            self.assertIsNotNone(find(about, "image", "衣境 · Modaro"), about)

        with self.subTest("the release notes"):
            self.action("show-release-notes")
            self.window(run, "dialog", "版本更新说明")


if __name__ == "__main__":
    unittest.main(verbosity=2)
