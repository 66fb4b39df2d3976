#pragma once

#include "launcher/gtk/downloads.hpp"
#include "launcher/gtk/page_navigation.hpp"
#include "launcher/gtk/preview_windows.hpp"

#include <gtk/gtk.h>
#include <memory>
#include <vector>
#include <webkit/webkit.h>

namespace modaro::launcher {

class Appearance;
class DownloadDirectories;
class PreviewRegistry;
class SystemAppearance;
class WindowShell;

// Follows every web view the application makes and hands each of the engine's
// requests to the unit for its concern: navigation (page_navigation), new windows
// (preview_windows), file inputs (page_file_inputs), script dialogs (page_confirms),
// a crashed web process (web_process_recovery); downloads (downloads) come from the
// network session the views share.
class WebViewPolicy {
public:
    // look speaks in the dialogs and colours the previews' title bars; workbench is
    // the page's address.
    WebViewPolicy(WindowShell& windows, const Appearance& look, const SystemAppearance& system,
                  PreviewRegistry& previews, DownloadDirectories& downloads,
                  const std::string& workbench);
    ~WebViewPolicy();
    WebViewPolicy(const WebViewPolicy&) = delete;
    WebViewPolicy& operator=(const WebViewPolicy&) = delete;

    // Applies the policy to the view for as long as it lives.
    void follow(WebKitWebView* view);

private:
    static gboolean onDecidePolicy(WebKitWebView* view, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer self);
    static GtkWidget* onCreate(WebKitWebView* opener, WebKitNavigationAction* action,
                               gpointer self);
    static gboolean onRunFileChooser(WebKitWebView* view, WebKitFileChooserRequest* request,
                                     gpointer self);
    static gboolean onScriptDialog(WebKitWebView* view, WebKitScriptDialog* dialog, gpointer self);
    static void onWebProcessTerminated(WebKitWebView* view,
                                       WebKitWebProcessTerminationReason reason, gpointer self);

    const Appearance& look_;
    PreviewWindowOpener previews_;
    PageNavigation navigation_;
    Downloads downloads_;
    // Weak slots of the views followed, so that none calls back after this is gone.
    std::vector<std::unique_ptr<WebKitWebView*>> views_;
};

} // namespace modaro::launcher
