/*
 * Connects each followed web view's engine signals to one static handler per signal. The handlers
 * forward to the preview opener, the navigation policy, the file input and script dialog helpers,
 * or the crash recovery. Each followed view is held through a heap slot that GObject sets to null
 * when the view is finalized. That lets the destructor disconnect only the views still alive.
 */
#include "launcher/gtk/web_view_policy.hpp"

#include "launcher/gtk/page_confirms.hpp"
#include "launcher/gtk/page_file_inputs.hpp"
#include "launcher/gtk/web_process_recovery.hpp"

namespace modaro::launcher {

// previews_ receives a callback into follow, so the views of preview windows come under this same
// policy. navigation_ takes previews_ by reference, which the header's member order lets it do
// because previews_ is built first.
WebViewPolicy::WebViewPolicy(WindowShell& windows, const Appearance& look,
                             const SystemAppearance& system, PreviewRegistry& previews,
                             DownloadDirectories& downloads, const std::string& workbench)
    : look_(look), previews_(windows, look, system, previews, workbench,
                             [this](WebKitWebView* view) { follow(view); }),
      navigation_(windows, workbench, previews_), downloads_(windows, look, downloads) {}

WebViewPolicy::~WebViewPolicy() {
    for (auto& slot : views_) {
        if (*slot) {
            g_signal_handlers_disconnect_by_data(*slot, this);
            // The weak pointer is removed so that finalizing the view later does not write into a
            // slot that is about to be freed.
            g_object_remove_weak_pointer(G_OBJECT(*slot), reinterpret_cast<gpointer*>(slot.get()));
        }
    }
}

void WebViewPolicy::follow(WebKitWebView* view) {
    // Slots whose views were finalized read null and are dropped here, so the list does not keep
    // dead entries.
    std::erase_if(views_, [](const auto& slot) { return *slot == nullptr; });
    // Each slot is its own heap cell, so the address given to the weak pointer stays fixed while
    // the vector reallocates.
    auto slot = std::make_unique<WebKitWebView*>(view);
    g_object_add_weak_pointer(G_OBJECT(view), reinterpret_cast<gpointer*>(slot.get()));
    views_.push_back(std::move(slot));
    g_signal_connect(view, "decide-policy", G_CALLBACK(onDecidePolicy), this);
    g_signal_connect(view, "create", G_CALLBACK(onCreate), this);
    g_signal_connect(view, "run-file-chooser", G_CALLBACK(onRunFileChooser), this);
    g_signal_connect(view, "script-dialog", G_CALLBACK(onScriptDialog), this);
    g_signal_connect(view, "web-process-terminated", G_CALLBACK(onWebProcessTerminated), this);
}

gboolean WebViewPolicy::onDecidePolicy(WebKitWebView* view, WebKitPolicyDecision* decision,
                                       WebKitPolicyDecisionType type, gpointer self) {
    return static_cast<WebViewPolicy*>(self)->navigation_.decide(view, decision, type);
}

GtkWidget* WebViewPolicy::onCreate(WebKitWebView* opener, WebKitNavigationAction* action,
                                   gpointer self) {
    return static_cast<WebViewPolicy*>(self)->previews_.open(opener, action);
}

gboolean WebViewPolicy::onRunFileChooser(WebKitWebView* view, WebKitFileChooserRequest* request,
                                         gpointer self) {
    showPageFileInput(view, request, static_cast<WebViewPolicy*>(self)->look_);
    // Returning TRUE tells WebKit the request is handled here, so its default chooser does not
    // open; the same holds for script dialogs below.
    return TRUE;
}

gboolean WebViewPolicy::onScriptDialog(WebKitWebView* view, WebKitScriptDialog* dialog, gpointer) {
    answerPageDialog(view, dialog);
    return TRUE;
}

void WebViewPolicy::onWebProcessTerminated(WebKitWebView* view,
                                           WebKitWebProcessTerminationReason reason,
                                           gpointer self) {
    recoverFromWebProcessEnd(view, reason, static_cast<WebViewPolicy*>(self)->look_);
}

} // namespace modaro::launcher
