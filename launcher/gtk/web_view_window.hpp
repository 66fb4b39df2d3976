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

// The core's identity of a download: its address while it lives.
inline std::uintptr_t idOf(const void* object) {
    return reinterpret_cast<std::uintptr_t>(object);
}

// The core's identity of a document window (WindowId): its application window id,
// which GTK never hands out twice; 0 for any other window.
inline std::uint64_t applicationWindowId(GtkWindow* window) {
    return window && GTK_IS_APPLICATION_WINDOW(window)
               ? gtk_application_window_get_id(GTK_APPLICATION_WINDOW(window))
               : 0;
}

} // namespace modaro::launcher
