#include "picker/gtk/folder_chooser.hpp"

#include "common/gobject_ptr.hpp"
#include "common/gtk/raise_when_shown.hpp"
#include "picker/chooser_placement.hpp"
#include "picker/x11/desktop.hpp"

#include <gdk/x11/gdkx.h>
#include <gtk/gtk.h>

namespace modaro::picker {

namespace {

struct ChooserRun {
    GtkWidget* dialog = nullptr; // owned by GTK's toplevel list until destroyed
    std::optional<Rect> target;
    std::optional<std::string> chosen;
    bool done = false;
};

// On X11 the user's front window and the monitors are visible to us; elsewhere (Wayland)
// no client may see other clients' windows, so the main monitor is the target.
std::optional<Rect> targetFrame(GdkDisplay* display) {
    if (GDK_IS_X11_DISPLAY(display)) {
        // Other clients' windows can vanish while we read them; GDK would treat the
        // resulting X error as fatal.
        gdk_x11_display_error_trap_push(display);
        const auto desktop = readX11Desktop(gdk_x11_display_get_xdisplay(display));
        gdk_x11_display_error_trap_pop_ignored(display);
        return chooserTargetFrame(desktop.frontWindowFrame, desktop.layout);
    }
    GListModel* monitors = gdk_display_get_monitors(display);
    MonitorLayout layout;
    for (guint i = 0; i < g_list_model_get_n_items(monitors); ++i) {
        auto monitor = GObjectPtr<GdkMonitor>::adopt(
            static_cast<GdkMonitor*>(g_list_model_get_item(monitors, i)));
        GdkRectangle geometry;
        gdk_monitor_get_geometry(monitor.get(), &geometry);
        layout.monitors.push_back(
            {{geometry.x, geometry.y, geometry.width, geometry.height}, i == 0});
    }
    return chooserTargetFrame(std::nullopt, layout);
}

// Places the chooser over the user's front window (X11 only; see targetFrame).
void place(GtkWindow* dialog, const std::optional<Rect>& target) {
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(dialog));
    if (GDK_IS_X11_SURFACE(surface)) {
        GdkDisplay* display = gdk_surface_get_display(surface);
        gdk_x11_display_error_trap_push(display);
        placeAndRaise(gdk_x11_display_get_xdisplay(display), gdk_x11_surface_get_xid(surface),
                      target);
        gdk_x11_display_error_trap_pop_ignored(display);
    }
}

std::optional<std::string> chosenFolder(GtkFileChooser* chooser) {
    auto folder = GObjectPtr<GFile>::adopt(gtk_file_chooser_get_file(chooser));
    if (!folder) {
        return std::nullopt;
    }
    GCharPtr path{g_file_get_path(folder.get())};
    if (!path) {
        return std::nullopt;
    }
    return std::string(path.get());
}

void onResponse(GtkDialog* dialog, int response, gpointer data) {
    auto* run = static_cast<ChooserRun*>(data);
    if (response == GTK_RESPONSE_ACCEPT) {
        run->chosen = chosenFolder(GTK_FILE_CHOOSER(dialog));
    }
    run->done = true;
}

GtkWidget* createDialog(const std::string& prompt, const std::string& message,
                        const std::string& initial) {
    // GtkFileChooserNative would go through the portal, which can neither show the
    // message nor be placed.
    GtkWidget* dialog = gtk_file_chooser_dialog_new(
        prompt.c_str(), nullptr, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, "_Cancel",
        GTK_RESPONSE_CANCEL, "_Select", GTK_RESPONSE_ACCEPT, nullptr);
    auto* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_file_chooser_set_select_multiple(chooser, FALSE);
    gtk_file_chooser_set_create_folders(chooser, FALSE);
    if (!message.empty()) {
        GtkWidget* label = gtk_label_new(message.c_str());
        gtk_label_set_wrap(GTK_LABEL(label), TRUE);
        gtk_label_set_xalign(GTK_LABEL(label), 0.0f);
        gtk_widget_set_margin_start(label, 12);
        gtk_widget_set_margin_end(label, 12);
        gtk_widget_set_margin_top(label, 8);
        gtk_widget_set_margin_bottom(label, 8);
        gtk_box_prepend(GTK_BOX(gtk_dialog_get_content_area(GTK_DIALOG(dialog))), label);
    }
    if (!initial.empty()) {
        // A folder that does not exist is still handed over; the chooser decides where it
        // opens then.
        auto folder = GObjectPtr<GFile>::adopt(g_file_new_for_path(initial.c_str()));
        GError* rawError = nullptr;
        gtk_file_chooser_set_current_folder(chooser, folder.get(), &rawError);
        GErrorPtr ignored(rawError);
    }
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    return dialog;
}

} // namespace

std::optional<std::string> chooseFolder(const std::string& prompt, const std::string& message,
                                        const std::string& initial) {
    // A one-shot dialog gains nothing from GL rendering but pays for its set-up (context,
    // shader compilation; seconds with a software GL) before the first frame. GDK 4.8 also
    // opens GL at display start-up to pick a visual, and only its debug switch skips that
    // (GDK_DISABLE=gl arrives in 4.16). Settings the user made still win.
    g_setenv("GSK_RENDERER", "cairo", FALSE);
    g_setenv("GDK_DEBUG", "gl-disable", FALSE);
    if (!gtk_init_check()) {
        return std::nullopt;
    }
    ChooserRun run;
    // Read before our own window exists, so the front window is still the user's.
    run.target = targetFrame(gdk_display_get_default());
    run.dialog = createDialog(prompt, message, initial);
    if (run.target) {
        // The file chooser dialog restores its remembered size when it is realized; ours
        // must come after that.
        gtk_widget_realize(run.dialog);
        gtk_window_set_default_size(GTK_WINDOW(run.dialog), int(run.target->width),
                                    int(run.target->height));
    }
    g_signal_connect(run.dialog, "response", G_CALLBACK(onResponse), &run);
    gtk_window_present(GTK_WINDOW(run.dialog));
    {
        RaiseWhenShown raiser([&run] { return GTK_WINDOW(run.dialog); },
                              [&run](GtkWindow* dialog) { place(dialog, run.target); });
        while (!run.done) {
            g_main_context_iteration(nullptr, TRUE);
        }
    }
    gtk_window_destroy(GTK_WINDOW(run.dialog));
    while (g_main_context_pending(nullptr)) {
        g_main_context_iteration(nullptr, FALSE);
    }
    return run.chosen;
}

} // namespace modaro::picker
