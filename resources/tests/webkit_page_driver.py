"""Loads the sample workbench page in a real WebKitGTK web view, plays the
native side's part (the hook calls and two message handlers), and prints each
outcome as one JSON line. It ends when its standard input closes.

Run under /usr/bin/python3 on a display: webkit_page_driver.py URL
"""

import json
import sys

import gi

gi.require_version("Gtk", "4.0")
gi.require_version("WebKit", "6.0")
gi.require_version("JavaScriptCore", "6.0")
from gi.repository import GLib, Gtk, JavaScriptCore, WebKit  # noqa: E402

# The calls the launcher makes, in its exact script forms.
EVALUATIONS = [
    ("can-import-card", "window.modaroCanImportCard?.() === true"),
    ("history-undo", "window.modaroHistoryCommand?.('undo') ?? false"),
    ("history-bogus", "window.modaroHistoryCommand?.('bogus') ?? false"),
    ("project-recent", "window.modaroNativeProjectAction?.(..." + json.dumps(["recent", "p\"q\\r"])
     + ") ?? false"),
    ("shortcuts", "window.modaroShowShortcuts?.() ?? false"),
    ("system-appearance", "window.modaroSetSystemAppearance?.('dark')"),
    ("system-appearance-now", "document.documentElement.dataset.systemAppearance"),
]
ASYNC_CALLS = [
    ("prepare-to-close", "return await window.modaroPrepareToClose?.() ?? true", {}),
    # WebKitGTK passes only numbers, strings and dictionaries as arguments, so
    # the list of paths travels as JSON text.
    ("import-card", "const paths = JSON.parse(pathsJson);\n"
     "await window.modaroImportLocalSelection(paths, category, false); return true",
     {"pathsJson": GLib.Variant("s", json.dumps(["/media/CARD/DCIM/100/a.jpg"])),
      "category": GLib.Variant("s", "look")}),
]


def emit(**fields):
    print(json.dumps(fields, ensure_ascii=False), flush=True)


def value_json(value):
    text = value.to_json(0)
    return None if text is None else json.loads(text)


class Driver:
    def __init__(self, app, url):
        self.url = url
        manager = WebKit.UserContentManager()
        manager.add_script(WebKit.UserScript.new(
            "window.modaroInitialSystemAppearance = 'light';\nwindow.modaroHasNativeRenameProject = true;",
            WebKit.UserContentInjectedFrames.TOP_FRAME, WebKit.UserScriptInjectionTime.START,
            None, None))
        manager.register_script_message_handler("modaroPreferencesChanged", None)
        manager.connect("script-message-received::modaroPreferencesChanged", self.on_preferences)
        manager.register_script_message_handler_with_reply("modaroCameraCardPreference", None)
        manager.connect("script-message-with-reply-received::modaroCameraCardPreference",
                        self.on_card_preference)
        self.view = WebKit.WebView(user_content_manager=manager)
        self.view.connect("load-changed", self.on_load_changed)
        window = Gtk.ApplicationWindow(application=app, title="workbench page driver")
        window.set_default_size(900, 700)
        window.set_child(self.view)
        window.present()
        self.steps = []
        self.view.load_uri(url)

    def on_preferences(self, _manager, value):
        emit(step="message", name="modaroPreferencesChanged", body=value_json(value))

    def on_card_preference(self, _manager, value, reply):
        # Like the launcher: a Boolean sets and echoes, null asks (here: true).
        body = value_json(value)
        if body is None or isinstance(body, bool):
            reply.return_value(JavaScriptCore.Value.new_boolean(value.get_context(),
                                                                True if body is None else body))
        else:
            reply.return_error_message("Invalid camera card import preference.")
        return True

    def on_load_changed(self, _view, event):
        if event == WebKit.LoadEvent.FINISHED and not self.steps:
            self.steps = [("eval", *item) for item in EVALUATIONS] + \
                         [("async", *item) for item in ASYNC_CALLS]
            self.next_step()

    def next_step(self):
        if not self.steps:
            emit(step="done")
            return
        kind, name, script, *rest = self.steps.pop(0)
        if kind == "eval":
            self.view.evaluate_javascript(script, -1, None, None, None, self.finished, name)
        else:
            arguments = GLib.Variant("a{sv}", rest[0]) if rest[0] else None
            self.view.call_async_javascript_function(script, -1, arguments, None, None, None,
                                                     self.finished_async, name)

    def finished(self, view, result, name):
        try:
            emit(step=name, value=value_json(view.evaluate_javascript_finish(result)))
        except GLib.Error as error:
            emit(step=name, error=error.message)
        self.next_step()

    def finished_async(self, view, result, name):
        try:
            emit(step=name, value=value_json(view.call_async_javascript_function_finish(result)))
        except GLib.Error as error:
            emit(step=name, error=error.message)
        self.next_step()


def main():
    app = Gtk.Application(application_id=None)
    holder = {}
    app.connect("activate", lambda a: holder.setdefault("driver", Driver(a, sys.argv[1])))

    def stdin_closed(*_args):
        app.quit()
        return GLib.SOURCE_REMOVE

    GLib.io_add_watch(GLib.IOChannel.unix_new(sys.stdin.fileno()), GLib.PRIORITY_DEFAULT,
                      GLib.IOCondition.HUP | GLib.IOCondition.IN | GLib.IOCondition.ERR,
                      stdin_closed)
    app.hold()
    app.run([])


if __name__ == "__main__":
    main()
