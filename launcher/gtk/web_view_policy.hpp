#pragma once

#include "common/gobject_ptr.hpp"

#include <gtk/gtk.h>
#include <memory>
#include <string>
#include <vector>
#include <webkit/webkit.h>

namespace modaro::launcher {

class Launcher;
class WindowShell;

// The GObject data key that marks a preview window.
inline constexpr const char* previewWindowKey = "modaro-preview";

// The application's preview windows, in the order the application lists them.
std::vector<GtkWindow*> previewWindows(GtkApplication* application);

// The navigation, UI and download handler of every web view the application makes:
// applies the core's navigation policy, turns new-window requests into preview
// windows, shows the pages' file inputs and confirm dialogs, and saves downloads
// where the user chooses.
//
// A preview window's web view shares the opener's web process and network session
// but has a content manager of its own without any script message handler: a
// preview page reaches no native code.
class WebViewPolicy {
public:
    WebViewPolicy(WindowShell& windows, Launcher& launcher);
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
    static void onDownloadStarted(WebKitNetworkSession* session, WebKitDownload* download,
                                  gpointer self);
    static gboolean onDecideDestination(WebKitDownload* download, const char* suggested,
                                        gpointer self);
    static void onDownloadFailed(WebKitDownload* download, GError* error, gpointer self);
    static void onDownloadFinished(WebKitDownload* download, gpointer self);
    static void onPreviewDestroyed(GtkWidget* window, gpointer self);

    void decideAction(WebKitWebView* view, WebKitNavigationPolicyDecision* decision);
    GtkWidget* openPreview(WebKitWebView* opener, WebKitNavigationAction* action);
    bool isPreviewView(WebKitWebView* view) const;
    // The window for a download's dialogs: the active one, else the workbench window.
    GtkWindow* dialogParent() const;
    void openInBrowser(const std::string& url, GtkWindow* parent);
    void reportFailedDownload(const std::string& informative);

    WindowShell& windows_;
    Launcher& launcher_;
    // Weak slots of the views followed, so that none calls back after this is gone.
    std::vector<std::unique_ptr<WebKitWebView*>> views_;
    gulong downloadStarted_ = 0;
};

} // namespace modaro::launcher
