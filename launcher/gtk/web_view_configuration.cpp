#include "launcher/gtk/web_view_configuration.hpp"

#include "launcher/app/launcher.hpp"

namespace modaro::launcher {

WebViewConfiguration::WebViewConfiguration(Launcher& launcher)
    : launcher_(launcher), bridge_(launcher.messageRouter(), launcher.workbench()) {}

WebKitWebView* WebViewConfiguration::makeWorkbenchWebView() {
    auto manager = bridge_.makeContentManager(launcher_.appearance().systemIsDark());
    auto* view = WEBKIT_WEB_VIEW(
        g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", manager.get(), nullptr));
    bridge_.attach(view);
    return view;
}

} // namespace modaro::launcher
