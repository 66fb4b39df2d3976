#pragma once

#include "common/gobject_ptr.hpp"
#include "launcher/app/page_scripts.hpp"
#include "launcher/bridge/message_router.hpp"

#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>
#include <webkit/webkit.h>

namespace modaro::launcher {

// A page call's named arguments as webkit_web_view_call_async_javascript_function takes
// them (a floating dictionary): each value as its JSON text, which the call's prologue
// decodes, since the call itself accepts no Booleans or lists.
GVariant* asyncCallArguments(const AsyncCall& call);

// The WebKit side of the script bridge for the workbench web view.
//
// WebKitGTK tells a message handler neither the sending frame nor its origin, and a
// page-world bridge can be reached from a cross-origin frame (through the script-less
// document of a failed <object>). So the handlers are registered only in an isolated
// script world; a relay in that world, in the top frame only, forwards what the
// page-world replica of window.webkit.messageHandlers asks, after checking the
// document's origin. Bodies and replies cross as JSON text.
class ScriptBridge {
public:
    using Result = std::function<void(std::optional<nlohmann::json> value)>;
    // A value, or none with the engine's description of the failure.
    using Outcome = std::function<void(std::optional<nlohmann::json> value,
                                       std::optional<std::string> failure)>;

    ScriptBridge(MessageRouter& router, std::string workbench);
    ~ScriptBridge();
    ScriptBridge(const ScriptBridge&) = delete;
    ScriptBridge& operator=(const ScriptBridge&) = delete;

    // A content manager for one new workbench web view, with the bridge scripts, the
    // two appearance scripts and a handler for each name of the message table. The system
    // appearance is fixed into the document-start script here: a reload keeps that value.
    GObjectPtr<WebKitUserContentManager> makeContentManager(bool systemIsDark);
    // The view built on that content manager; held weakly.
    void attach(WebKitWebView* view);
    // Unregisters the message handlers (the workbench window closed).
    void detach();

    // Runs a script in the page's main frame without reading a result (forms C, A).
    void evaluate(const std::string& script);
    // Runs it and hands over its value, or none for undefined and errors (forms A, B).
    void evaluate(const std::string& script, Result done);
    // Runs an asynchronous function body with its named arguments (form D); done may
    // be empty.
    void callAsync(const AsyncCall& call, Outcome done);

    WebKitWebView* view() const { return view_; }

private:
    static void onMessage(WebKitUserContentManager* manager, JSCValue* value, gpointer self);
    static gboolean onMessageWithReply(WebKitUserContentManager* manager, JSCValue* value,
                                       WebKitScriptMessageReply* reply, gpointer self);
    // One handler per message name: the signal does not say which name it carries.
    struct Channel {
        ScriptBridge* bridge;
        const char* name;
    };
    void connect(const std::string& signal, GCallback callback, const char* name);
    SenderFacts senderFacts(WebKitUserContentManager* manager,
                            const std::optional<std::string>& documentOrigin) const;

    MessageRouter& router_;
    std::string workbench_;
    // Owned: the manager whose handlers are ours while attached.
    GObjectPtr<WebKitUserContentManager> manager_;
    // Weak: the window's widget tree owns the view.
    WebKitWebView* view_ = nullptr;
    std::vector<gulong> handlers_;
};

} // namespace modaro::launcher
