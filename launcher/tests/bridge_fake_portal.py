"""A settings portal for tests: owns org.freedesktop.portal.Desktop on the session
bus it is started on and answers org.freedesktop.portal.Settings for
"org.freedesktop.appearance" "color-scheme". It prints "ready" once it owns the
name; each line "dark" or "light" on its standard input switches the value and
emits SettingChanged; it ends when its input closes.

Run with /usr/bin/python3 (GLib's Python bindings): bridge_fake_portal.py dark|light
"""

import os
import sys

from gi.repository import GLib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools",
                                "testkit"))
from fake_dbus_service import FakeDBusService  # noqa: E402

INTERFACE = """
<node>
  <interface name="org.freedesktop.portal.Settings">
    <method name="ReadAll">
      <arg type="as" name="namespaces" direction="in"/>
      <arg type="a{sa{sv}}" name="value" direction="out"/>
    </method>
    <method name="Read">
      <arg type="s" name="namespace" direction="in"/>
      <arg type="s" name="key" direction="in"/>
      <arg type="v" name="value" direction="out"/>
    </method>
    <method name="ReadOne">
      <arg type="s" name="namespace" direction="in"/>
      <arg type="s" name="key" direction="in"/>
      <arg type="v" name="value" direction="out"/>
    </method>
    <signal name="SettingChanged">
      <arg type="s" name="namespace"/>
      <arg type="s" name="key"/>
      <arg type="v" name="value"/>
    </signal>
    <property name="version" type="u" access="read"/>
  </interface>
</node>
"""
PATH = "/org/freedesktop/portal/desktop"
NAMESPACE = "org.freedesktop.appearance"
SCHEMES = {"dark": 1, "light": 2}


class Portal(FakeDBusService):
    def __init__(self, scheme):
        super().__init__("org.freedesktop.portal.Desktop")
        self.scheme = SCHEMES[scheme]

    def value(self):
        return GLib.Variant("u", self.scheme)

    def on_call(self, connection, sender, path, interface, method, parameters, invocation):
        if method == "ReadAll":
            invocation.return_value(GLib.Variant("(a{sa{sv}})",
                                                 ({NAMESPACE: {"color-scheme": self.value()}},)))
            return
        namespace, key = parameters.unpack()
        if (namespace, key) != (NAMESPACE, "color-scheme"):
            invocation.return_dbus_error("org.freedesktop.portal.Error.NotFound",
                                         "Requested setting not found")
        elif method == "Read":
            # The older form: the value wrapped twice.
            invocation.return_value(GLib.Variant("(v)", (GLib.Variant("v", self.value()),)))
        else:
            invocation.return_value(GLib.Variant("(v)", (self.value(),)))

    def on_property(self, connection, sender, path, interface, name):
        return GLib.Variant("u", 2)

    def switch(self, scheme):
        self.scheme = SCHEMES[scheme]
        self.connection.emit_signal(None, PATH, "org.freedesktop.portal.Settings",
                                    "SettingChanged",
                                    GLib.Variant("(ssv)", (NAMESPACE, "color-scheme", self.value())))
        self.connection.flush_sync(None)
        print(f"switched {scheme}", flush=True)

    def on_bus(self, connection):
        self.register_object(PATH, INTERFACE, self.on_call, self.on_property)

    def on_command(self, word):
        if word in SCHEMES:
            self.switch(word)


if __name__ == "__main__":
    Portal(sys.argv[1] if len(sys.argv) > 1 else "light").run()
