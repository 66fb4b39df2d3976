#pragma once

#include "launcher/app/navigation_policy.hpp"

#include <gtk/gtk.h>
#include <string>
#include <webkit/webkit.h>

namespace modaro::launcher {

class PreviewWindowOpener;
class WindowShell;

// The facts of the engine's navigation action, as the core's policy reads them.
NavigationAction actionOf(WebKitNavigationAction* action);

// Answers the engine's decide-policy requests with the core's navigation policy:
// links leave for the browser, a preview that navigates to the workbench hands over
// to the workbench window, responses are shown or downloaded.
class PageNavigation {
public:
    PageNavigation(WindowShell& windows, std::string workbench, const PreviewWindowOpener& previews)
        : windows_(windows), workbench_(std::move(workbench)), previews_(previews) {}

    // True when the decision was taken (always, for the types the engine asks).
    bool decide(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type);

private:
    void decideAction(WebKitWebView* view, WebKitNavigationPolicyDecision* decision);

    WindowShell& windows_;
    std::string workbench_;
    const PreviewWindowOpener& previews_;
};

} // namespace modaro::launcher
