#include "launcher/gtk/web_process_recovery.hpp"

#include "launcher/app/appearance.hpp"
#include "launcher/app/web_process.hpp"
#include "launcher/gtk/card_import_dialogs.hpp"
#include "launcher/gtk/file_choosers.hpp"
#include "launcher/gtk/web_view_window.hpp"

namespace modaro::launcher {
namespace {

WebProcessEnd endOf(WebKitWebProcessTerminationReason reason) {
    switch (reason) {
    case WEBKIT_WEB_PROCESS_CRASHED:
        return WebProcessEnd::crashed;
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
        return WebProcessEnd::exceededMemoryLimit;
    default:
        return WebProcessEnd::endedByApplication;
    }
}

} // namespace

void recoverFromWebProcessEnd(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                              const Appearance& look) {
    WebProcessEndResponse response = respondToWebProcessEnd(endOf(reason));
    if (response.reload) {
        // A new web process takes the page up again, with the same content manager:
        // the bridge and its handlers come back with it.
        webkit_web_view_reload(view);
    }
    GtkWindow* window = windowOf(view);
    // One notice at a time: a page that keeps failing must not pile them up.
    if (response.tell && window && !hasAttachedSheet(window)) {
        GtkWindow* notice =
            showQuestion(window, look.localized(response.chinese, response.english), "",
                         {look.localized("好", "OK")}, GTK_MESSAGE_WARNING, [](int) {});
        attachSheet(window, notice);
    }
}

} // namespace modaro::launcher
