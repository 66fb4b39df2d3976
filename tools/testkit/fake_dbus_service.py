"""The frame of a fake D-Bus service for tests, run with /usr/bin/python3 (GLib's
Python bindings) on the test's own session bus: it owns a well-known name, registers
the objects a subclass describes once it has the bus, prints "ready" once it owns the
name, hands each word on its standard input to the subclass on the main loop, and ends
when its input closes (or it loses the name)."""

import sys
import threading

from gi.repository import Gio, GLib


class FakeDBusService:
    def __init__(self, bus_name):
        self.bus_name = bus_name
        self.connection = None
        self.loop = GLib.MainLoop()

    def on_bus(self, connection):
        """Registers the service's objects (with register_object)."""
        raise NotImplementedError

    def on_command(self, word):
        """One word read from standard input, handled on the main loop."""

    def register_object(self, path, xml, on_call, on_property=None):
        """Serves the first interface of the introspection XML at path; returns the
        registration id."""
        node = Gio.DBusNodeInfo.new_for_xml(xml)
        return self.connection.register_object(path, node.interfaces[0], on_call, on_property,
                                               None)

    def _bus_acquired(self, connection, name):
        self.connection = connection
        self.on_bus(connection)

    def _name_acquired(self, connection, name):
        print("ready", flush=True)
        threading.Thread(target=self._read_commands, daemon=True).start()

    def _read_commands(self):
        for line in sys.stdin:
            word = line.strip()
            if word:
                GLib.idle_add(lambda w=word: self.on_command(w) and False)
        GLib.idle_add(self.loop.quit)

    def run(self):
        Gio.bus_own_name(Gio.BusType.SESSION, self.bus_name, Gio.BusNameOwnerFlags.NONE,
                         self._bus_acquired, self._name_acquired, lambda *_: self.loop.quit())
        self.loop.run()
