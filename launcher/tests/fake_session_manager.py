"""A session manager for tests: owns org.gnome.SessionManager on the session bus it
is started on and answers the calls GTK makes for an application that registers
with the session (RegisterClient, UnregisterClient, Inhibit, Uninhibit,
IsInhibited) and the client's EndSessionResponse. Every call is written as one JSON
line to the log file given (an inhibitor with the cookie it got). It prints "ready"
once it owns the name; each line "query" on its standard input sends QueryEndSession to the registered clients, as a
logout does; it ends when its input closes.

Run with /usr/bin/python3 (GLib's Python bindings): fake_session_manager.py LOG
"""

import json
import os
import sys

from gi.repository import GLib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools",
                                "testkit"))
from fake_dbus_service import FakeDBusService  # noqa: E402

MANAGER = """
<node>
  <interface name="org.gnome.SessionManager">
    <method name="RegisterClient">
      <arg type="s" name="app_id" direction="in"/>
      <arg type="s" name="client_startup_id" direction="in"/>
      <arg type="o" name="client_id" direction="out"/>
    </method>
    <method name="UnregisterClient">
      <arg type="o" name="client_id" direction="in"/>
    </method>
    <method name="Inhibit">
      <arg type="s" name="app_id" direction="in"/>
      <arg type="u" name="toplevel_xid" direction="in"/>
      <arg type="s" name="reason" direction="in"/>
      <arg type="u" name="flags" direction="in"/>
      <arg type="u" name="inhibit_cookie" direction="out"/>
    </method>
    <method name="Uninhibit">
      <arg type="u" name="inhibit_cookie" direction="in"/>
    </method>
    <method name="IsInhibited">
      <arg type="u" name="flags" direction="in"/>
      <arg type="b" name="is_inhibited" direction="out"/>
    </method>
  </interface>
</node>
"""
CLIENT = """
<node>
  <interface name="org.gnome.SessionManager.ClientPrivate">
    <method name="EndSessionResponse">
      <arg type="b" name="is_ok" direction="in"/>
      <arg type="s" name="reason" direction="in"/>
    </method>
    <signal name="Stop"/>
    <signal name="QueryEndSession"><arg type="u" name="flags"/></signal>
    <signal name="EndSession"><arg type="u" name="flags"/></signal>
    <signal name="CancelEndSession"/>
  </interface>
</node>
"""
PATH = "/org/gnome/SessionManager"


class SessionManager(FakeDBusService):
    def __init__(self, log_path):
        super().__init__("org.gnome.SessionManager")
        self.log = open(log_path, "a", buffering=1)
        self.clients = {}  # path -> (bus name, registration id)
        self.inhibitors = {}
        self.next_cookie = 1

    def record(self, call, sender, args, **answer):
        self.log.write(json.dumps({"call": call, "sender": sender, "args": args, **answer}) + "\n")

    def on_manager_call(self, connection, sender, path, interface, method, parameters, invocation):
        args = list(parameters.unpack())
        if method != "Inhibit":
            self.record(method, sender, args)
        if method == "RegisterClient":
            client = f"{PATH}/Client{len(self.clients) + 1}"
            registration = self.register_object(client, CLIENT, self.on_client_call)
            self.clients[client] = (sender, registration)
            invocation.return_value(GLib.Variant("(o)", (client,)))
        elif method == "UnregisterClient":
            entry = self.clients.pop(args[0], None)
            if entry:
                connection.unregister_object(entry[1])
            invocation.return_value(None)
        elif method == "Inhibit":
            cookie = self.next_cookie
            self.next_cookie += 1
            self.inhibitors[cookie] = args[3]
            self.record(method, sender, args, cookie=cookie)
            invocation.return_value(GLib.Variant("(u)", (cookie,)))
        elif method == "Uninhibit":
            self.inhibitors.pop(args[0], None)
            invocation.return_value(None)
        elif method == "IsInhibited":
            held = any(flags & args[0] for flags in self.inhibitors.values())
            invocation.return_value(GLib.Variant("(b)", (held,)))

    def on_client_call(self, connection, sender, path, interface, method, parameters, invocation):
        self.record(method, sender, list(parameters.unpack()))
        invocation.return_value(None)

    def query_end(self):
        for client, (owner, _) in self.clients.items():
            self.connection.emit_signal(owner, client, "org.gnome.SessionManager.ClientPrivate",
                                        "QueryEndSession", GLib.Variant("(u)", (0,)))
        self.connection.flush_sync(None)
        self.record("QueryEndSession sent", None, [len(self.clients)])

    def on_bus(self, connection):
        self.register_object(PATH, MANAGER, self.on_manager_call)

    def on_command(self, word):
        if word == "query":
            self.query_end()


if __name__ == "__main__":
    SessionManager(sys.argv[1]).run()
