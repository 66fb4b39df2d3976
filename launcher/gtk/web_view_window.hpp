#pragma once

#include <cstdint>
#include <gtk/gtk.h>
#include <webkit/webkit.h>

namespace modaro::launcher {

// The window a web view is shown in, if it is in one yet.
inline GtkWindow* windowOf(WebKitWebView* view) {
    GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(view));
    return root && GTK_IS_WINDOW(root) ? GTK_WINDOW(root) : nullptr;
}

// The core's identity of a window or download: its address while it lives.
inline std::uintptr_t idOf(const void* object) {
    return reinterpret_cast<std::uintptr_t>(object);
}

} // namespace modaro::launcher
