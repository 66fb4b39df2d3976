#include "launcher/gtk/web_view_configuration.hpp"

#include "launcher/app/ports.hpp"
#include "launcher/app/proxy_rule.hpp"

#include <vector>

namespace modaro::launcher {
namespace {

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

WebViewConfiguration::WebViewConfiguration(MessageRouter& router, std::string workbench,
                                           const LaunchContext& context,
                                           const SystemAppearance& system)
    : system_(system), bridge_(router, std::move(workbench)) {
    applyProxyRule(webkit_network_session_get_default(), webProxyRule(context.environment));
}

GObjectPtr<WebKitWebView> WebViewConfiguration::makeWorkbenchWebView() {
    madeForDarkSystem_ = system_.isDark();
    auto manager = bridge_.makeContentManager(madeForDarkSystem_);
    auto* view = g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", manager.get(), nullptr);
    auto owned = GObjectPtr<WebKitWebView>::adopt(WEBKIT_WEB_VIEW(g_object_ref_sink(view)));
    // A workbench page opens its previews with window.open also from a timer or a
    // fetch's answer, not only from a key or click. The new-window policy still
    // decides every such window: only workbench pages open, each in a preview
    // window without the bridge, and a script never reaches the browser.
    webkit_settings_set_javascript_can_open_windows_automatically(
        webkit_web_view_get_settings(owned.get()), TRUE);
    bridge_.attach(owned.get());
    return owned;
}

bool WebViewConfiguration::lastViewIsCurrent() const {
    return madeForDarkSystem_ == system_.isDark();
}

void WebViewConfiguration::startWebProcess(WebKitWebView* webView) {
    // Running a script needs the web process, so WebKit launches it for the empty
    // page; a world of its own keeps the page's and the bridge's worlds untouched.
    webkit_web_view_evaluate_javascript(webView, "void 0", -1, "modaro-warm-up", nullptr, nullptr,
                                        nullptr, nullptr);
}

} // namespace modaro::launcher
