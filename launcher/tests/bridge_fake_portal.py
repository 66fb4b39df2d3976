"""A settings portal for tests: owns org.freedesktop.portal.Desktop on the session
bus it is started on and answers org.freedesktop.portal.Settings for
"org.freedesktop.appearance" "color-scheme". It prints "ready" once it owns the
name; each line "dark" or "light" on its standard input switches the value and
emits SettingChanged; it ends when its input closes.

Run with /usr/bin/python3 (GLib's Python bindings): bridge_fake_portal.py dark|light
"""

import sys
import threading

from gi.repository import Gio, GLib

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


class Portal:
    def __init__(self, scheme):
        self.scheme = SCHEMES[scheme]
        self.connection = None
        self.loop = GLib.MainLoop()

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

    def on_bus(self, connection, name):
        self.connection = connection
        node = Gio.DBusNodeInfo.new_for_xml(INTERFACE)
        connection.register_object(PATH, node.interfaces[0], self.on_call, self.on_property, None)

    def on_name(self, connection, name):
        print("ready", flush=True)
        threading.Thread(target=self.read_commands, daemon=True).start()

    def read_commands(self):
        for line in sys.stdin:
            word = line.strip()
            if word in SCHEMES:
                GLib.idle_add(lambda w=word: self.switch(w) and False)
        GLib.idle_add(self.loop.quit)

    def run(self):
        Gio.bus_own_name(Gio.BusType.SESSION, "org.freedesktop.portal.Desktop",
                         Gio.BusNameOwnerFlags.NONE, self.on_bus, self.on_name,
                         lambda *_: self.loop.quit())
        self.loop.run()


if __name__ == "__main__":
    Portal(sys.argv[1] if len(sys.argv) > 1 else "light").run()
