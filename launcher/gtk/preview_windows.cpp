#include "launcher/gtk/preview_windows.hpp"

#include "common/gobject_ptr.hpp"
#include "launcher/app/appearance.hpp"
#include "launcher/app/navigation_policy.hpp"
#include "launcher/app/page_scripts.hpp"
#include "launcher/gtk/open_url.hpp"
#include "launcher/gtk/page_navigation.hpp"
#include "launcher/gtk/web_view_window.hpp"
#include "launcher/gtk/window_shell.hpp"
#include "launcher/gtk/workbench_window.hpp"

namespace modaro::launcher {

std::vector<GtkWindow*> previewWindows(GtkApplication* application,
                                       const PreviewRegistry& previews) {
    std::vector<GtkWindow*> windows;
    for (GList* item = application ? gtk_application_get_windows(application) : nullptr; item;
         item = item->next) {
        auto* window = GTK_WINDOW(item->data);
        if (previews.isPreview(applicationWindowId(window))) {
            windows.push_back(window);
        }
    }
    return windows;
}

PreviewWindowOpener::PreviewWindowOpener(WindowShell& windows, const Appearance& look,
                                         const SystemAppearance& system, PreviewRegistry& previews,
                                         std::string workbench,
                                         std::function<void(WebKitWebView*)> follow)
    : windows_(windows), look_(look), system_(system), previews_(previews),
      workbench_(std::move(workbench)), follow_(std::move(follow)) {}

bool PreviewWindowOpener::isPreviewView(WebKitWebView* view) const {
    GtkWindow* window = windowOf(view);
    return window && previews_.isPreview(applicationWindowId(window));
}

GtkWidget* PreviewWindowOpener::open(WebKitWebView* opener, WebKitNavigationAction* action) {
    NavigationAction facts = actionOf(action);
    NewWindowDecision verdict = decideNewWindow(facts, workbench_);
    if (verdict.openInBrowser) {
        openUrl(*facts.url);
    }
    if (!verdict.previewTitle) {
        return nullptr;
    }
    // A view of its own, not one the engine relates to the opener: a related view
    // takes the opener's content manager, message handlers included, whatever it is
    // given, and the bridge trusts no preview. So the engine's new window is refused
    // (the page's window.open answers null) and the preview loads the request itself.
    // The page still learns the system appearance as the workbench page does.
    auto manager = GObjectPtr<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
    std::string appearance = initialAppearanceScript(system_.isDark());
    WebKitUserScript* script =
        webkit_user_script_new(appearance.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(manager.get(), script);
    webkit_user_script_unref(script);
    auto* view =
        WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", manager.get(),
                                     "settings", webkit_web_view_get_settings(opener), nullptr));
    follow_(view);
    GtkWindow* window = makeWindow(windows_.application(), GTK_WIDGET(view), *verdict.previewTitle,
                                   previewWindowRequest, look_.darkTitlebar());
    // It leaves the registry when it closes, as every window does (WindowClosing).
    previews_.opened(applicationWindowId(window), applicationWindowId(windowOf(opener)));
    gtk_window_present(window);
    webkit_web_view_load_request(view, webkit_navigation_action_get_request(action));
    return nullptr;
}

} // namespace modaro::launcher
