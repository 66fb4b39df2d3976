#pragma once

#include "launcher/app/navigation_policy.hpp"

#include <functional>
#include <gtk/gtk.h>
#include <string>
#include <vector>
#include <webkit/webkit.h>

namespace modaro::launcher {

class Appearance;
class SystemAppearance;
class WindowShell;

// The application's preview windows, in the order the application lists them: the
// windows the registry knows as previews.
std::vector<GtkWindow*> previewWindows(GtkApplication* application,
                                       const PreviewRegistry& previews);

// Turns a page's new-window requests into preview windows (or the browser), as the
// core's new-window decision says.
//
// A preview window's web view shares the opener's web process and network session
// but has a content manager of its own without any script message handler: a
// preview page reaches no native code.
class PreviewWindowOpener {
public:
    // follow applies the web view policy to each preview's own view; previews is the
    // registry every preview joins.
    PreviewWindowOpener(WindowShell& windows, const Appearance& look,
                        const SystemAppearance& system, PreviewRegistry& previews,
                        std::string workbench, std::function<void(WebKitWebView*)> follow);
    PreviewWindowOpener(const PreviewWindowOpener&) = delete;
    PreviewWindowOpener& operator=(const PreviewWindowOpener&) = delete;

    // The engine's create signal: always answers no engine view (see the source).
    GtkWidget* open(WebKitWebView* opener, WebKitNavigationAction* action);
    bool isPreviewView(WebKitWebView* view) const;

private:
    WindowShell& windows_;
    const Appearance& look_;
    const SystemAppearance& system_;
    PreviewRegistry& previews_;
    std::string workbench_;
    std::function<void(WebKitWebView*)> follow_;
};

} // namespace modaro::launcher
