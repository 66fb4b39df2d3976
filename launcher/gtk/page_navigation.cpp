/*
 * Answers WebKit's decide-policy requests by turning the engine's objects into the facts the
 * core's navigation policy reads, then applying the policy's answer. Navigation actions may also
 * send their URL to the browser, or close a preview and present the main window when the preview
 * reaches the workbench. New-window actions are allowed so that the following create signal
 * decides the outcome. Responses are shown, downloaded or ignored according to their
 * Content-Disposition header and whether the view can show their type.
 */
#include "launcher/gtk/page_navigation.hpp"

#include "launcher/gtk/open_url.hpp"
#include "launcher/gtk/preview_windows.hpp"
#include "launcher/gtk/web_view_window.hpp"
#include "launcher/gtk/window_shell.hpp"

#include <cstring>
#include <libsoup/soup.h>

namespace modaro::launcher {
namespace {

// An empty URI counts the same as none.
std::optional<std::string> shownUrl(WebKitWebView* view) {
    const char* uri = webkit_web_view_get_uri(view);
    return uri && *uri ? std::optional<std::string>(uri) : std::nullopt;
}

// A frame name that still means the view's own top document.
bool namesTopDocument(const char* frame) {
    // For example, null, "", "_self" and "_top" all target the top document. "_blank" or any named
    // frame does not.
    return !frame || !*frame || std::strcmp(frame, "_self") == 0 || std::strcmp(frame, "_top") == 0;
}

void applyAnswer(WebKitPolicyDecision* decision, PolicyAnswer answer) {
    switch (answer) {
    case PolicyAnswer::allow:
        webkit_policy_decision_use(decision);
        return;
    case PolicyAnswer::download:
        webkit_policy_decision_download(decision);
        return;
    case PolicyAnswer::cancel:
        webkit_policy_decision_ignore(decision);
        return;
    }
}

// The response or its headers may be missing. In that case contentDisposition stays unset and only
// canShowType is filled in.
NavigationResponse responseOf(WebKitResponsePolicyDecision* decision) {
    NavigationResponse facts;
    WebKitURIResponse* response = webkit_response_policy_decision_get_response(decision);
    SoupMessageHeaders* headers =
        response ? webkit_uri_response_get_http_headers(response) : nullptr;
    if (const char* value =
            headers ? soup_message_headers_get_one(headers, "Content-Disposition") : nullptr) {
        facts.contentDisposition = value;
    }
    facts.canShowType = webkit_response_policy_decision_is_mime_type_supported(decision);
    return facts;
}

// Closed once the view has finished asking: closing destroys the view.
void closeWhenIdle(GtkWindow* window) {
    // The weak reference lives on the heap because it outlives this call. If the window is
    // destroyed before the idle callback runs, g_weak_ref_get returns null and nothing is closed.
    auto* weakWindow = new GWeakRef;
    g_weak_ref_init(weakWindow, window);
    g_idle_add_once(
        [](gpointer data) {
            auto* ref = static_cast<GWeakRef*>(data);
            if (auto* idleWindow = static_cast<GtkWindow*>(g_weak_ref_get(ref))) {
                gtk_window_close(idleWindow);
                // g_weak_ref_get returned a strong reference, which is dropped here.
                g_object_unref(idleWindow);
            }
            // The reference is cleared and freed whether or not the window still existed.
            g_weak_ref_clear(ref);
            delete ref;
        },
        weakWindow);
}

} // namespace

NavigationAction actionOf(WebKitNavigationAction* action) {
    NavigationAction facts;
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
    // A missing or empty request URI leaves url unset.
    if (uri && *uri) {
        facts.url = uri;
    }
    facts.linkActivated =
        webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED;
    facts.targetsMainFrame = namesTopDocument(webkit_navigation_action_get_frame_name(action));
    // WebKitGTK has no "should download" flag: an <a download> becomes a download by itself.
    facts.shouldDownload = false;
    return facts;
}

bool PageNavigation::decide(WebKitWebView* view, WebKitPolicyDecision* decision,
                            WebKitPolicyDecisionType type) {
    switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION:
        decideAction(view, WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        return true;
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
        // The create signal that follows decides what the new window becomes.
        webkit_policy_decision_use(decision);
        return true;
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE:
        applyAnswer(decision, decideNavigationResponse(
                                  responseOf(WEBKIT_RESPONSE_POLICY_DECISION(decision))));
        return true;
    }
    // Any other decision type is not taken, and false leaves it to the engine.
    return false;
}

void PageNavigation::decideAction(WebKitWebView* view, WebKitNavigationPolicyDecision* decision) {
    NavigationAction action =
        actionOf(webkit_navigation_policy_decision_get_navigation_action(decision));
    NavigationSource source{.shownUrl = shownUrl(view),
                            .inPreviewWindow = previews_.isPreviewView(view),
                            .mainWindowOpen = windows_.mainWindow() != nullptr};
    NavigationDecision verdict = decideNavigationAction(action, source, workbench_);
    // The decision is always answered first; the side effects below only add to it.
    applyAnswer(WEBKIT_POLICY_DECISION(decision), verdict.answer);
    if (verdict.openInBrowser) {
        // Dereferenced without a check, so the policy must ask for the browser only when the
        // action carried a URL.
        openUrl(*action.url);
    }
    if (verdict.closePreviewForWorkbench) {
        // The close is deferred because closing destroys the view, which is still inside its own
        // decide-policy signal.
        closeWhenIdle(windowOf(view));
        windows_.presentMainWindow();
    }
}

} // namespace modaro::launcher
