/*
 * Creates the workbench document window and remembers its size across runs. A new window takes the
 * requested size fitted to the first monitor's visible area. autosaveFrame replaces that size with
 * the one last saved under a preference key, and attaches the preferences and key to the window as
 * object data. saveFrame reads that data to write the size back, either when the window unrealizes
 * or when it is called directly before quitting. Windows without the data are never saved.
 */
#include "launcher/gtk/workbench_window.hpp"

#include "common/gobject_ptr.hpp"
#include "launcher/gtk/workbench_titlebar.hpp"

#include <memory>

#ifdef GDK_WINDOWING_X11
#include <gdk/x11/gdkx.h>
#endif

namespace modaro::launcher {

std::optional<Size> visibleScreenArea() {
    GdkDisplay* display = gdk_display_get_default();
    if (!display) {
        return std::nullopt;
    }
    // Only the first monitor in the display's list is considered. g_list_model_get_item returns a
    // new reference, which the pointer adopts, or null when the list is empty.
    GListModel* monitors = gdk_display_get_monitors(display);
    auto monitor =
        GObjectPtr<GdkMonitor>::adopt(static_cast<GdkMonitor*>(g_list_model_get_item(monitors, 0)));
    if (!monitor) {
        return std::nullopt;
    }
    GdkRectangle area{};
    gdk_monitor_get_geometry(monitor.get(), &area);
#ifdef GDK_WINDOWING_X11
    if (GDK_IS_X11_MONITOR(monitor.get())) {
        // On X11 the work area, which leaves out panels and docks, replaces the full monitor
        // geometry; elsewhere the full geometry stands.
        gdk_x11_monitor_get_workarea(monitor.get(), &area);
    }
#endif
    return Size{static_cast<double>(area.width), static_cast<double>(area.height)};
}

GtkWindow* makeWindow(GtkApplication* application, GtkWidget* webView, const std::string& title,
                      Size requested, bool dark) {
    WindowGeometry geometry = windowGeometry(requested, visibleScreenArea());
    GtkWindow* window = GTK_WINDOW(gtk_application_window_new(application));
    // The geometry carries both a default size and a minimum; the minimum becomes the size
    // request, below which the window cannot be shrunk.
    gtk_window_set_default_size(window, static_cast<int>(geometry.size.width),
                                static_cast<int>(geometry.size.height));
    gtk_window_set_title(window, title.c_str());
    gtk_widget_set_size_request(GTK_WIDGET(window), static_cast<int>(geometry.minimum.width),
                                static_cast<int>(geometry.minimum.height));
    // The application holds its windows; closing one must not free what it owns.
    gtk_window_set_hide_on_close(window, FALSE);
    // The window takes the web view as its child, so the view's lifetime follows the window's
    // widget tree.
    gtk_window_set_child(window, webView);
    installWorkbenchTitlebar(window, dark);
    return window;
}

namespace {

constexpr const char* frameAutosaveKey = "modaro-frame-autosave";

struct FrameAutosave {
    Preferences& preferences;
    std::string key;
};

void saveFrameOnUnrealize(GtkWidget* widget, gpointer) {
    saveFrame(GTK_WINDOW(widget));
}

} // namespace

void saveFrame(GtkWindow* window) {
    auto* autosave =
        static_cast<FrameAutosave*>(g_object_get_data(G_OBJECT(window), frameAutosaveKey));
    // Skips windows that were set up without autosaveFrame, and windows that are not realized.
    if (!autosave || !gtk_widget_get_realized(GTK_WIDGET(window))) {
        return;
    }
    SavedFrame frame;
    gtk_window_get_default_size(window, &frame.width, &frame.height);
    frame.maximized = gtk_window_is_maximized(window);
    // A zero width or height means no default size is known; nothing is written in that case, and
    // the previously saved frame stays.
    if (frame.width > 0 && frame.height > 0) {
        autosave->preferences.setString(autosave->key, formatSavedFrame(frame));
    }
}

void autosaveFrame(GtkWindow* window, Preferences& preferences, const std::string& autosaveName) {
    std::string key = savedFrameKey(autosaveName);
    auto saved = preferences.string(key);
    // A missing or unparsable saved value leaves the size that makeWindow chose.
    if (auto frame = saved ? parseSavedFrame(*saved) : std::nullopt) {
        gtk_window_set_default_size(window, frame->width, frame->height);
        if (frame->maximized) {
            gtk_window_maximize(window);
        }
    }
    // The window's size is still known while it unrealizes; the data lives as long as it.
    g_object_set_data_full(G_OBJECT(window), frameAutosaveKey,
                           new FrameAutosave{preferences, std::move(key)},
                           [](gpointer data) { delete static_cast<FrameAutosave*>(data); });
    // Connected with no user data, because the handler finds the preferences and key through the
    // data attached just above.
    g_signal_connect(window, "unrealize", G_CALLBACK(saveFrameOnUnrealize), nullptr);
}

} // namespace modaro::launcher
