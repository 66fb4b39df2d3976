/*
 * Connects the workbench web view to the message router. makeContentManager builds a fresh content
 * manager holding the page-world bridge script, the relay in the isolated bridge world, and the
 * appearance scripts. It registers each message-table name as a handler in that world and connects
 * one detailed signal per name, with a Channel naming it. Incoming messages arrive as the relay's
 * JSON text; they are parsed, paired with sender facts and handed to the router, and replies are
 * wrapped back into JavaScript strings. Outgoing evaluate and callAsync run in the weakly held
 * view set by attach, and answer none when there is no view. Calling makeContentManager again, or
 * detach, drops the previous manager's handlers and the view.
 */
#include "launcher/gtk/script_bridge.hpp"

#include "launcher/bridge/messages.hpp"
#include "launcher/bridge/relay_scripts.hpp"

#include <memory>

namespace modaro::launcher {
namespace {

struct UserScriptDeleter {
    void operator()(WebKitUserScript* script) const { webkit_user_script_unref(script); }
};
using UserScriptPtr = std::unique_ptr<WebKitUserScript, UserScriptDeleter>;

struct MessageReplyDeleter {
    void operator()(WebKitScriptMessageReply* reply) const {
        webkit_script_message_reply_unref(reply);
    }
};

// A null world puts the script in the page's own world; a named world isolates it from page
// scripts.
void addScript(WebKitUserContentManager* manager, const std::string& source,
               WebKitUserScriptInjectionTime time, const char* world) {
    // Top frame only, every address: the relay itself checks the origin, so a top
    // document of another origin finds the bridge but is refused.
    UserScriptPtr script(
        world
            ? webkit_user_script_new_for_world(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                               time, world, nullptr, nullptr)
            : webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, time,
                                     nullptr, nullptr));
    // The local reference is released when script leaves scope.
    webkit_user_content_manager_add_script(manager, script.get());
}

// The relay posts JSON text; anything else did not come through it.
std::optional<std::string> stringOf(JSCValue* value) {
    // A non-string value becomes none, which callers turn into an empty text.
    if (!value || !jsc_value_is_string(value)) {
        return std::nullopt;
    }
    GCharPtr text(jsc_value_to_string(value));
    return text ? std::optional<std::string>(text.get()) : std::nullopt;
}

// A page value as JSON; none for undefined (a missing hook) and for what JSON cannot
// hold. Booleans, strings and numbers stay apart: only a real true is "handled".
std::optional<nlohmann::json> jsonOf(JSCValue* value) {
    if (!value || jsc_value_is_undefined(value)) {
        return std::nullopt;
    }
    // A boolean is read directly, so true reaches the caller as JSON true and not as other truthy
    // text.
    if (jsc_value_is_boolean(value)) {
        return nlohmann::json(static_cast<bool>(jsc_value_to_boolean(value)));
    }
    // This is null for values JSON cannot hold, such as a function.
    GCharPtr text(jsc_value_to_json(value, 0));
    if (!text) {
        return std::nullopt;
    }
    // Parsing with exceptions turned off marks bad text as discarded instead of throwing.
    auto parsed = nlohmann::json::parse(text.get(), nullptr, false);
    if (parsed.is_discarded()) {
        return std::nullopt;
    }
    return parsed;
}

void deliverResult(GObject* source, GAsyncResult* result, gpointer data) {
    // Takes over the Result allocated in evaluate, so it is freed on every path, even when it is
    // empty.
    std::unique_ptr<ScriptBridge::Result> done(static_cast<ScriptBridge::Result*>(data));
    GError* rawError = nullptr;
    auto value = GObjectPtr<JSCValue>::adopt(
        webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &rawError));
    GErrorPtr error(rawError);
    // An empty Result is allowed and simply gets no call.
    if (*done) {
        // A hook that threw, or a page not loaded, counts like no value at all.
        (*done)(error ? std::nullopt : jsonOf(value.get()));
    }
}

void deliverOutcome(GObject* source, GAsyncResult* result, gpointer data) {
    // Takes over the Outcome allocated in callAsync, just as deliverResult does.
    std::unique_ptr<ScriptBridge::Outcome> done(static_cast<ScriptBridge::Outcome*>(data));
    GError* rawError = nullptr;
    auto value = GObjectPtr<JSCValue>::adopt(webkit_web_view_call_async_javascript_function_finish(
        WEBKIT_WEB_VIEW(source), result, &rawError));
    GErrorPtr error(rawError);
    if (!*done) {
        return;
    }
    // A failure with a null message still reports an empty text rather than none.
    if (error) {
        (*done)(std::nullopt, std::string(error->message ? error->message : ""));
    } else {
        (*done)(jsonOf(value.get()), std::nullopt);
    }
}

} // namespace

ScriptBridge::ScriptBridge(MessageRouter& router, std::string workbench)
    : router_(router), workbench_(std::move(workbench)) {}

ScriptBridge::~ScriptBridge() {
    detach();
}

GObjectPtr<WebKitUserContentManager> ScriptBridge::makeContentManager(bool systemIsDark) {
    // Detaching first disconnects the previous manager's handlers and drops the old view before a
    // new manager replaces it.
    detach();
    manager_ = GObjectPtr<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
    WebKitUserContentManager* manager = manager_.get();
    addScript(manager, pageBridgeScript(), WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr);
    addScript(manager, bridgeRelayScript(workbench_), WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
              bridgeWorldName);
    addScript(manager, initialAppearanceScript(systemIsDark),
              WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr);
    addScript(manager, preferencesObserverScript(), WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END,
              nullptr);
    for (const auto& message : scriptMessages()) {
        // Plain messages expect no answer; all other kinds are registered with a reply.
        if (message.kind == MessageKind::plain) {
            webkit_user_content_manager_register_script_message_handler(manager, message.name,
                                                                        bridgeWorldName);
            // The detail after "::" limits the handler to this message name; for example, a name
            // "open" connects "script-message-received::open".
            std::string signal = std::string("script-message-received::") + message.name;
            connect(signal, G_CALLBACK(onMessage), message.name);
        } else {
            webkit_user_content_manager_register_script_message_handler_with_reply(
                manager, message.name, bridgeWorldName);
            std::string signal = std::string("script-message-with-reply-received::") + message.name;
            connect(signal, G_CALLBACK(onMessageWithReply), message.name);
        }
    }
    return manager_;
}

void ScriptBridge::attach(WebKitWebView* view) {
    // The old weak pointer has to be removed first, or finalizing the old view would later write
    // null into view_ for a view that is no longer attached.
    if (view_) {
        g_object_remove_weak_pointer(G_OBJECT(view_), reinterpret_cast<gpointer*>(&view_));
    }
    view_ = view;
    if (view_) {
        // GObject sets view_ to null when the view is finalized, so later calls see no view.
        g_object_add_weak_pointer(G_OBJECT(view_), reinterpret_cast<gpointer*>(&view_));
    }
}

void ScriptBridge::detach() {
    if (manager_) {
        // Disconnecting also runs each connection's destroy notify, which deletes its Channel.
        for (gulong handler : handlers_) {
            g_signal_handler_disconnect(manager_.get(), handler);
        }
        handlers_.clear();
        for (const auto& message : scriptMessages()) {
            webkit_user_content_manager_unregister_script_message_handler(
                manager_.get(), message.name, bridgeWorldName);
        }
        // Only this object's reference is dropped; a view built on the manager may still hold it.
        manager_.reset();
    }
    // Clears view_ and removes its weak pointer.
    attach(nullptr);
}

void ScriptBridge::connect(const std::string& signal, GCallback callback, const char* name) {
    // Owned by the signal connection and deleted when it is disconnected.
    auto* channel = new Channel{this, name};
    handlers_.push_back(g_signal_connect_data(
        manager_.get(), signal.c_str(), callback, channel,
        [](gpointer data, GClosure*) { delete static_cast<Channel*>(data); }, GConnectFlags(0)));
}

SenderFacts ScriptBridge::senderFacts(WebKitUserContentManager* manager,
                                      const std::optional<std::string>& documentOrigin) const {
    SenderFacts facts;
    // The relay runs in the top frame only: whatever reaches a handler came from there.
    facts.mainFrame = true;
    facts.workbenchViewExists = view_ != nullptr;
    // Both checks are needed: the manager that delivered the message has to be the attached
    // view's, and it has to be the one this bridge made.
    facts.fromWorkbenchView = view_ && manager == webkit_web_view_get_user_content_manager(view_) &&
                              manager == manager_.get();
    if (view_) {
        if (const char* uri = webkit_web_view_get_uri(view_)) {
            facts.viewUri = uri;
        }
    }
    facts.documentUri = documentOrigin;
    return facts;
}

void ScriptBridge::onMessage(WebKitUserContentManager* manager, JSCValue* value, gpointer data) {
    auto* channel = static_cast<Channel*>(data);
    // A value that is not the relay's JSON text gives no origin: the check refuses it.
    RelayedMessage message = parseRelayedMessage(stringOf(value).value_or(""));
    channel->bridge->router_.receive(channel->name, message.body,
                                     channel->bridge->senderFacts(manager, message.documentOrigin));
}

gboolean ScriptBridge::onMessageWithReply(WebKitUserContentManager* manager, JSCValue* value,
                                          WebKitScriptMessageReply* reply, gpointer data) {
    auto* channel = static_cast<Channel*>(data);
    RelayedMessage message = parseRelayedMessage(stringOf(value).value_or(""));
    // Shared so that every copy of the Reply holds the same reference; the last copy to go unrefs
    // it, whether or not an answer was sent.
    auto held = std::shared_ptr<WebKitScriptMessageReply>(webkit_script_message_reply_ref(reply),
                                                          MessageReplyDeleter());
    // Retained because the reply may come after this handler returns, and the string value is
    // created in this context then.
    auto context = GObjectPtr<JSCContext>::retain(jsc_value_get_context(value));
    Reply answer(
        [held, context](std::optional<nlohmann::json> result, std::optional<std::string> error) {
            if (result) {
                // The relay hands the JSON text on; the page receives the decoded value.
                std::string text = result->dump();
                auto json =
                    GObjectPtr<JSCValue>::adopt(jsc_value_new_string(context.get(), text.c_str()));
                webkit_script_message_reply_return_value(held.get(), json.get());
            } else {
                webkit_script_message_reply_return_error_message(held.get(),
                                                                 error.value_or("").c_str());
            }
        });
    channel->bridge->router_.receiveWithReply(
        channel->name, message.body, channel->bridge->senderFacts(manager, message.documentOrigin),
        std::move(answer));
    // TRUE tells WebKit that the reply will be sent through held, possibly later.
    return TRUE;
}

void ScriptBridge::evaluate(const std::string& script) {
    // Without an attached view the script is dropped silently.
    if (view_) {
        webkit_web_view_evaluate_javascript(view_, script.c_str(), -1, nullptr, nullptr, nullptr,
                                            nullptr, nullptr);
    }
}

void ScriptBridge::evaluate(const std::string& script, Result done) {
    // Answers at once with none, the same as a failed evaluation.
    if (!view_) {
        if (done) {
            done(std::nullopt);
        }
        return;
    }
    // The heap Result is freed in deliverResult once the evaluation finishes.
    webkit_web_view_evaluate_javascript(view_, script.c_str(), -1, nullptr, nullptr, nullptr,
                                        deliverResult, new Result(std::move(done)));
}

GVariant* asyncCallArguments(const AsyncCall& call) {
    GVariantBuilder arguments;
    // The builder produces an a{sv} dictionary keyed by argument name.
    g_variant_builder_init(&arguments, G_VARIANT_TYPE_VARDICT);
    for (const auto& [name, json] : call.arguments) {
        // Each value travels as a string of JSON text; for example, an argument flag with JSON
        // true becomes {"flag": <"true">}.
        g_variant_builder_add(&arguments, "{sv}", name.c_str(), g_variant_new_string(json.c_str()));
    }
    // The variant is returned floating, and the call that receives it takes it over.
    return g_variant_builder_end(&arguments);
}

void ScriptBridge::callAsync(const AsyncCall& call, Outcome done) {
    // An Outcome with no value and this failure text, when done is set.
    if (!view_) {
        if (done) {
            done(std::nullopt, "The workbench page is no longer open.");
        }
        return;
    }
    // The page's own world, main frame: the page's hooks live there.
    webkit_web_view_call_async_javascript_function(
        view_, call.body.c_str(), -1, asyncCallArguments(call), nullptr, nullptr, nullptr,
        deliverOutcome, new Outcome(std::move(done)));
}

} // namespace modaro::launcher
