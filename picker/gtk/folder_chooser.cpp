#include "picker/gtk/folder_chooser.hpp"

#include "common/gobject_ptr.hpp"
#include "common/gtk/raise_when_shown.hpp"
#include "picker/chooser_placement.hpp"
#include "picker/start_folder.hpp"
#include "picker/x11/desktop.hpp"

#include <gdk/x11/gdkx.h>
#include <gtk/gtk.h>

namespace modaro::picker {

namespace {

struct ChooserRun {
    GtkWidget* dialog = nullptr; // owned by GTK's toplevel list until destroyed
    GtkWidget* note = nullptr;   // shown when a chosen folder cannot be returned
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

bool chineseMessages() {
    const char* const* languages = g_get_language_names();
    return languages && languages[0] && g_str_has_prefix(languages[0], "zh");
}

void onResponse(GtkDialog* dialog, int response, gpointer data) {
    auto* run = static_cast<ChooserRun*>(data);
    if (response == GTK_RESPONSE_ACCEPT) {
        auto chosen = chosenFolder(GTK_FILE_CHOOSER(dialog));
        if (chosen && !printableAsOneLine(*chosen)) {
            // The chooser stays open: the caller could not read such a path back.
            gtk_label_set_text(GTK_LABEL(run->note), lineBreakRefusal(chineseMessages()).c_str());
            gtk_widget_set_visible(run->note, TRUE);
            return;
        }
        run->chosen = std::move(chosen);
    }
    run->done = true;
}

PathKind pathKind(const std::string& path) {
    if (g_file_test(path.c_str(), G_FILE_TEST_IS_DIR)) {
        return PathKind::folder;
    }
    return g_file_test(path.c_str(), G_FILE_TEST_EXISTS) ? PathKind::file : PathKind::missing;
}

GtkWidget* noteLabel() {
    GtkWidget* label = gtk_label_new(nullptr);
    gtk_label_set_wrap(GTK_LABEL(label), TRUE);
    gtk_label_set_xalign(GTK_LABEL(label), 0.0f);
    gtk_widget_set_margin_start(label, 12);
    gtk_widget_set_margin_end(label, 12);
    gtk_widget_set_margin_top(label, 8);
    gtk_widget_add_css_class(label, "error");
    gtk_widget_set_visible(label, FALSE);
    return label;
}

GtkWidget* createDialog(const std::string& prompt, const std::string& message,
                        const std::string& initial, GtkWidget* note) {
    // GtkFileChooserNative would go through the portal, which can neither show the
    // message nor be placed. The buttons take GTK's own translations, as the rest of the
    // chooser does.
    GtkWidget* dialog =
        gtk_file_chooser_dialog_new(prompt.c_str(), nullptr, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER,
                                    g_dgettext("gtk40", "_Cancel"), GTK_RESPONSE_CANCEL,
                                    g_dgettext("gtk40", "_Select"), GTK_RESPONSE_ACCEPT, nullptr);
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
    gtk_box_append(GTK_BOX(gtk_dialog_get_content_area(GTK_DIALOG(dialog))), note);
    if (const auto start = chooserStartFolder(initial, pathKind(initial), g_get_home_dir())) {
        auto folder = GObjectPtr<GFile>::adopt(g_file_new_for_path(start->c_str()));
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
    run.note = noteLabel();
    run.dialog = createDialog(prompt, message, initial, run.note);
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
