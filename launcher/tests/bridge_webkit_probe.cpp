// Drives the bridge's WebKit adapter against a page, for bridge_webkit_test.py: loads
// the page in a real web view built by ScriptBridge, runs the outbound call forms
// through the adapter and prints one JSON line per call ({"step", "value"}, value
// null for none). Usage: bridge_webkit_probe URL
#include "launcher/app/page_scripts.hpp"
#include "launcher/bridge/message_router.hpp"
#include "launcher/gtk/script_bridge.hpp"

#include <deque>
#include <functional>
#include <gtk/gtk.h>
#include <iostream>

namespace modaro::launcher {
namespace {

// Loads a page in a real WebKit view wired through ScriptBridge and runs the outbound script forms
// against it, one at a time. Probe holds a queue of steps that each receive a done callback; next
// pops and runs one, and done calls next again. Steps therefore run strictly in sequence, and the
// main loop quits when the queue is empty. All steps are queued before loading, and the first
// starts when the view reports the load finished. NoEntryPoints is a router target that ignores
// messages, refuses folder requests and answers in English.
class NoEntryPoints : public BridgeEntryPoints {
public:
    void preferencesChanged(Theme, bool) override {}
    void pickImportItems(const nlohmann::json&, bool) override {}
    void showNextCameraCard() override {}
    void showProjectSharing(const nlohmann::json&) override {}
    void chooseProjectFolder(const std::string&, const std::optional<std::string>&,
                             Reply reply) override {
        reply.error("none");
    }
    void setCardImportEnabled(bool) override {}
    bool cardImportEnabled() const override { return true; }
    std::string localized(const std::string&, const std::string& english) const override {
        return english;
    }
};

// Prints one JSON line per step, with value null when no result came. "handled" is added only when
// a value exists, from handledByPage, so a false result shows handled false. std::endl flushes, so
// the reading script sees each line as it is written.
void print(const std::string& step, const std::optional<nlohmann::json>& value) {
    nlohmann::json line = {{"step", step}, {"value", value ? *value : nlohmann::json(nullptr)}};
    if (value) {
        line["handled"] = handledByPage(value);
    }
    std::cout << line.dump() << std::endl;
}

struct Probe {
    ScriptBridge& bridge;
    GMainLoop* loop;
    std::deque<std::function<void(std::function<void()>)>> steps;

    // The step is moved out and popped before it runs, so its done callback can re-enter next and
    // take the following step.
    void next() {
        if (steps.empty()) {
            g_main_loop_quit(loop);
            return;
        }
        auto step = std::move(steps.front());
        steps.pop_front();
        step([this] { next(); });
    }
    // Only queues the step. A nullopt script, meaning the builder refused, prints "<name>: not
    // run" with a null value and moves on.
    void evaluate(const std::string& name, std::optional<std::string> script) {
        steps.emplace_back([this, name, script](std::function<void()> done) {
            if (!script) {
                print(name + ": not run", std::nullopt);
                done();
                return;
            }
            // done runs inside the bridge's callback, so the next step waits for the page's
            // answer.
            bridge.evaluate(*script, [name, done](std::optional<nlohmann::json> value) {
                print(name, value);
                done();
            });
        });
    }
};

} // namespace
} // namespace modaro::launcher

int main(int argc, char** argv) {
    using namespace modaro::launcher;
    // Any other argument count exits with status 2 and the usage line.
    if (argc != 2) {
        std::cerr << "usage: bridge_webkit_probe URL\n";
        return 2;
    }
    gtk_init();
    NoEntryPoints entryPoints;
    // Router and bridge both take the URL as the workbench address, so messages from the loaded
    // page pass the sender check.
    MessageRouter router(entryPoints, argv[1]);
    ScriptBridge bridge(router, argv[1]);
    auto manager = bridge.makeContentManager(false);
    // The user-content-manager property can only be set when the view is constructed, so the
    // bridge's manager is passed to g_object_new.
    auto* view = WEBKIT_WEB_VIEW(
        g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", manager.get(), nullptr));
    bridge.attach(view);
    GtkWindow* window = GTK_WINDOW(gtk_window_new());
    gtk_window_set_child(window, GTK_WIDGET(view));
    gtk_window_present(window);

    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    Probe probe{bridge, loop, {}};
    // Mixes a quote, backslash, newline, line separator, Chinese text, emoji and a quote-breaking
    // fragment, to show that the spread form delivers the id intact.
    const std::string oddId = "q\"uote\\back\nline\u2028sep 春 👗 ');alert(1);('";
    probe.evaluate("project-open",
                   commandHookCallSpreading("modaroNativeProjectAction", {"open", oddId}));
    probe.evaluate("history-undo", commandHookCallWithWord("modaroHistoryCommand", "undo"));
    probe.evaluate("toolbox-unknown", commandHookCallWithWord("modaroShowToolbox", "tool-x"));
    probe.evaluate("shortcuts", commandHookCall("modaroShowShortcuts"));
    probe.evaluate("select-all", commandHookCall("modaroSelectAll"));
    probe.evaluate("updates", commandHookCall("modaroCheckForUpdates", true));
    probe.evaluate("first-use", commandHookCall("modaroShowFirstUse"));
    probe.evaluate("missing-hook", commandHookCall("modaroNoSuchHook"));
    probe.evaluate("can-import-card", canImportCardQuery());
    // Invalid UTF-8, so the builder returns nullopt and the step prints "not run".
    probe.evaluate("not-utf8",
                   commandHookCallSpreading("modaroNativeProjectAction", {"open", "\xff\xfe"}));
    // The notification is sent with no callback and the step finishes at once, so it prints no
    // line. Capturing by reference is sound because main's locals outlive the loop.
    probe.steps.emplace_back([&](std::function<void()> done) {
        bridge.evaluate(systemAppearanceNotification(true));
        done();
    });
    probe.steps.emplace_back([&](std::function<void()> done) {
        auto call = asyncCall("await window.modaroImportLocalSelection(paths, category, folders, "
                              "page, project, skipAutomatic); return true",
                              {{"paths", {"/media/CARD/DCIM/a \"1\".jpg", oddId}},
                               {"category", "look"},
                               {"folders", false},
                               {"page", "intake"},
                               {"project", "p-1"},
                               {"skipAutomatic", true}});
        // Only the value is printed; the error text passed to the callback is ignored.
        bridge.callAsync(*call,
                         [done](std::optional<nlohmann::json> value, std::optional<std::string>) {
                             print("import", value);
                             done();
                         });
    });

    // The unary + turns the captureless lambda into a plain function pointer for G_CALLBACK, and
    // probe travels as the user data. Only the finished load event starts the step queue.
    g_signal_connect(view, "load-changed",
                     G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                         if (event == WEBKIT_LOAD_FINISHED) {
                             static_cast<Probe*>(data)->next();
                         }
                     }),
                     &probe);
    webkit_web_view_load_uri(view, argv[1]);
    // Returns once the last step's done finds the queue empty and quits the loop.
    g_main_loop_run(loop);
    g_main_loop_unref(loop);
    gtk_window_destroy(window);
    return 0;
}
