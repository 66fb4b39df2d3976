#include "launcher/gtk/web_view_configuration.hpp"

#include "launcher/app/launcher.hpp"
#include "launcher/app/proxy_rule.hpp"

#include <string>
#include <vector>

namespace modaro::launcher {
namespace {

// The page reaches native code only from this isolated script world, so nothing a
// page or its frames run can post to the handlers directly.
constexpr const char* bridgeWorld = "modaro-bridge";

constexpr const char* plainMessages[] = {
    Launcher::preferencesMessage,      Launcher::shareProjectMessage,
    Launcher::cardReadyMessage,        Launcher::pickImportFoldersMessage,
    Launcher::pickImportPhotosMessage,
};
constexpr const char* replyMessages[] = {
    Launcher::chooseProjectFolderMessage,
    Launcher::cameraCardPreferenceMessage,
};

void dropMessage(WebKitUserContentManager*, JSCValue*, gpointer) {
    // Handling of the page's messages is not built yet: every message is dropped, as
    // one that fails the sender check is.
}

gboolean refuseMessage(WebKitUserContentManager*, JSCValue*, WebKitScriptMessageReply* reply,
                       gpointer data) {
    const auto* launcher = static_cast<const Launcher*>(data);
    std::string error =
        launcher->localized("请在衣境主窗口中操作。", "Use the main Modaro window.");
    webkit_script_message_reply_return_error_message(reply, error.c_str());
    return TRUE;
}

void applyProxyRule(WebKitNetworkSession* session, const WebProxyRule& rule) {
    switch (rule.mode) {
    case WebProxyRule::Mode::desktopSettings:
        webkit_network_session_set_proxy_settings(session, WEBKIT_NETWORK_PROXY_MODE_DEFAULT,
                                                  nullptr);
        return;
    case WebProxyRule::Mode::none:
        webkit_network_session_set_proxy_settings(session, WEBKIT_NETWORK_PROXY_MODE_NO_PROXY,
                                                  nullptr);
        return;
    case WebProxyRule::Mode::custom:
        break;
    }
    std::vector<const char*> ignore;
    for (const auto& host : rule.ignoreHosts) {
        ignore.push_back(host.c_str());
    }
    ignore.push_back(nullptr);
    WebKitNetworkProxySettings* settings = webkit_network_proxy_settings_new(
        rule.defaultProxy.empty() ? nullptr : rule.defaultProxy.c_str(), ignore.data());
    for (const auto& [scheme, proxy] : rule.schemeProxies) {
        webkit_network_proxy_settings_add_proxy_for_scheme(settings, scheme.c_str(), proxy.c_str());
    }
    webkit_network_session_set_proxy_settings(session, WEBKIT_NETWORK_PROXY_MODE_CUSTOM, settings);
    webkit_network_proxy_settings_free(settings);
}

} // namespace

WebViewConfiguration::WebViewConfiguration(const Launcher& launcher) : launcher_(launcher) {
    applyProxyRule(webkit_network_session_get_default(),
                   webProxyRule(launcher.context().environment));
}

GObjectPtr<WebKitUserContentManager> WebViewConfiguration::makeContentManager() {
    auto manager = GObjectPtr<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
    for (const char* name : plainMessages) {
        webkit_user_content_manager_register_script_message_handler(manager.get(), name,
                                                                    bridgeWorld);
        std::string signal = std::string("script-message-received::") + name;
        g_signal_connect(manager.get(), signal.c_str(), G_CALLBACK(dropMessage), nullptr);
    }
    for (const char* name : replyMessages) {
        webkit_user_content_manager_register_script_message_handler_with_reply(manager.get(), name,
                                                                               bridgeWorld);
        std::string signal = std::string("script-message-with-reply-received::") + name;
        g_signal_connect(manager.get(), signal.c_str(), G_CALLBACK(refuseMessage),
                         const_cast<Launcher*>(&launcher_));
    }
    return manager;
}

GObjectPtr<WebKitWebView> WebViewConfiguration::makeWorkbenchWebView() {
    auto manager = makeContentManager();
    auto* view = g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", manager.get(), nullptr);
    return GObjectPtr<WebKitWebView>::adopt(WEBKIT_WEB_VIEW(g_object_ref_sink(view)));
}

void WebViewConfiguration::startWebProcess(WebKitWebView* webView) {
    // Running a script needs the web process, so WebKit launches it for the empty
    // page; a world of its own keeps the page's and the bridge's worlds untouched.
    webkit_web_view_evaluate_javascript(webView, "void 0", -1, "modaro-warm-up", nullptr, nullptr,
                                        nullptr, nullptr);
}

} // namespace modaro::launcher
