#pragma once

#include <functional>
#include <gtk/gtk.h>
#include <vector>
#include <webkit/webkit.h>

namespace modaro::launcher {

class Launcher;
class WindowShell;

// The GObject data key that marks a preview window.
inline constexpr const char* previewWindowKey = "modaro-preview";

// The application's preview windows, in the order the application lists them.
std::vector<GtkWindow*> previewWindows(GtkApplication* application);

// Turns a page's new-window requests into preview windows (or the browser), as the
// core's new-window decision says.
//
// A preview window's web view shares the opener's web process and network session
// but has a content manager of its own without any script message handler: a
// preview page reaches no native code.
class PreviewWindowOpener {
public:
    // follow applies the web view policy to each preview's own view.
    PreviewWindowOpener(WindowShell& windows, Launcher& launcher,
                        std::function<void(WebKitWebView*)> follow);
    PreviewWindowOpener(const PreviewWindowOpener&) = delete;
    PreviewWindowOpener& operator=(const PreviewWindowOpener&) = delete;

    // The engine's create signal: always answers no engine view (see the source).
    GtkWidget* open(WebKitWebView* opener, WebKitNavigationAction* action);
    bool isPreviewView(WebKitWebView* view) const;

private:
    WindowShell& windows_;
    Launcher& launcher_;
    std::function<void(WebKitWebView*)> follow_;
};

} // namespace modaro::launcher
