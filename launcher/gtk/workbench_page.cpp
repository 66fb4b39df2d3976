/*
 * Lets the launcher's workbench-page port reach the workbench web view through the window shell's
 * script bridge. The view is looked up afresh on every call, so a page that has closed is noticed
 * at the next call and never held. Plain evaluation goes through the bridge. Asynchronous calls go
 * straight to WebKit: the completion travels as a heap-allocated callback, and the finish handler
 * takes it back and turns the result into an Outcome holding either the value as JSON or the
 * error's message.
 */
#include "launcher/gtk/workbench_page.hpp"

#include "launcher/gtk/script_bridge.hpp"

#include <memory>

namespace modaro::launcher {
namespace {

using Done = std::function<void(WorkbenchPage::Outcome)>;

// Serialises through JavaScriptCore's own JSON conversion. Parsing runs with exceptions off, so
// undefined, a value that will not serialise, or text that fails to parse all give nullopt instead
// of throwing.
std::optional<nlohmann::json> jsonOf(JSCValue* value) {
    if (!value || jsc_value_is_undefined(value)) {
        return std::nullopt;
    }
    GCharPtr text(jsc_value_to_json(value, 0));
    if (!text) {
        return std::nullopt;
    }
    auto parsed = nlohmann::json::parse(text.get(), nullptr, false);
    return parsed.is_discarded() ? std::nullopt : std::optional(parsed);
}

// Takes ownership of the callback passed as user data, so it is freed on every path, including
// when it is empty. A failed call gives succeeded false and the error's message. A call that
// worked gives succeeded true and its value, which can still be nullopt, for example when the
// function returns undefined.
void callFinished(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Done> done(static_cast<Done*>(data));
    GError* rawError = nullptr;
    auto value = GObjectPtr<JSCValue>::adopt(webkit_web_view_call_async_javascript_function_finish(
        WEBKIT_WEB_VIEW(source), result, &rawError));
    GErrorPtr error(rawError);
    WorkbenchPage::Outcome outcome;
    if (error) {
        outcome.failure = error->message ? error->message : "";
    } else {
        outcome.succeeded = true;
        outcome.value = jsonOf(value.get());
    }
    if (*done) {
        (*done)(std::move(outcome));
    }
}

} // namespace

WebKitWebView* BridgedWorkbenchPage::view() const {
    ScriptBridge* bridge = windows_.scriptBridge();
    return bridge ? bridge->view() : nullptr;
}

bool BridgedWorkbenchPage::exists() const {
    return view() != nullptr;
}

void BridgedWorkbenchPage::evaluate(const std::string& script,
                                    std::function<void(std::optional<nlohmann::json>)> done) {
    if (ScriptBridge* bridge = windows_.scriptBridge()) {
        bridge->evaluate(script, std::move(done));
    } else if (done) {
        done(std::nullopt);
    }
}

void BridgedWorkbenchPage::callAsync(const AsyncCall& call, std::function<void(Outcome)> done) {
    WebKitWebView* webView = view();
    if (!webView) {
        if (done) {
            done(Outcome{false, std::nullopt, "The workbench page is no longer open."});
        }
        return;
    }
    // The page's own world and main frame, where its hooks live.
    webkit_web_view_call_async_javascript_function(
        webView, call.body.c_str(), -1, asyncCallArguments(call), nullptr, nullptr, nullptr,
        callFinished, new Done(std::move(done)));
}

} // namespace modaro::launcher
