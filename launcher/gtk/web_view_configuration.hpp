#pragma once

#include "common/gobject_ptr.hpp"

#include <webkit/webkit.h>

namespace modaro::launcher {

class Launcher;

// Where the workbench web views are made: each gets its own user content manager
// carrying the message handlers (and, as they arrive, the page scripts), so the
// manager that receives a message tells which view sent it. They share the network
// session, which never sends loopback through a proxy.
class WebViewConfiguration {
public:
    explicit WebViewConfiguration(const Launcher& launcher);

    // A new workbench web view, not loading anything yet.
    GObjectPtr<WebKitWebView> makeWorkbenchWebView();
    // Starts the view's web process now rather than at its first load, leaving
    // the page and its history untouched.
    static void startWebProcess(WebKitWebView* webView);

private:
    GObjectPtr<WebKitUserContentManager> makeContentManager();

    const Launcher& launcher_;
};

} // namespace modaro::launcher
