#pragma once

#include "launcher/gtk/script_bridge.hpp"

#include <webkit/webkit.h>

namespace modaro::launcher {

struct LaunchContext;
class SystemAppearance;

// Where the workbench web views are made: each gets its own user content manager
// carrying the script bridge and the page scripts, so the manager that receives a
// message tells which view sent it. They share the network session, which never
// sends loopback through a proxy.
class WebViewConfiguration {
public:
    // The views' pages post to router; workbench is their address; the context's
    // environment gives the proxy settings; system tells the pages dark or light.
    WebViewConfiguration(MessageRouter& router, std::string workbench, const LaunchContext& context,
                         const SystemAppearance& system);

    // A new workbench web view, not loading anything yet; the bridge follows it.
    GObjectPtr<WebKitWebView> makeWorkbenchWebView();
    // Whether the last view made still carries the current system appearance in its
    // page scripts (a view made early may predate the desktop's answer).
    bool lastViewIsCurrent() const;
    // Starts the view's web process now rather than at its first load, leaving
    // the page and its history untouched.
    static void startWebProcess(WebKitWebView* webView);

    // The bridge of the current workbench web view.
    ScriptBridge& bridge() { return bridge_; }

private:
    const SystemAppearance& system_;
    ScriptBridge bridge_;
    bool madeForDarkSystem_ = false;
};

} // namespace modaro::launcher
