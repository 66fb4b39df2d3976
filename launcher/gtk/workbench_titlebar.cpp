/*
 * Builds the workbench window's header bar and keeps it in step with the window. The title label
 * is found again later through object data stored on the window under a fixed key, so only windows
 * set up here respond to refreshTitle. Light or dark is a pair of CSS classes on the window, read
 * by the style sheet that is installed once per display. The theme variant is a separate,
 * process-wide GTK setting.
 */
#include "launcher/gtk/workbench_titlebar.hpp"

#include "common/gobject_ptr.hpp"
#include "launcher/app/titlebar_style.hpp"

#include <string>

namespace modaro::launcher {
namespace {

constexpr const char* titleLabelKey = "modaro-title-label";

// Gives null for a window that never had the titlebar installed, because the key was never set
// there; refreshTitle relies on this to do nothing for such windows.
GtkLabel* titleLabelOf(GtkWindow* window) {
    return GTK_LABEL(g_object_get_data(G_OBJECT(window), titleLabelKey));
}

} // namespace

void installWorkbenchTitlebar(GtkWindow* window, bool dark) {
    GtkWidget* bar = gtk_header_bar_new();
    gtk_widget_add_css_class(bar, "workbench-titlebar");
    // Starts empty; refreshTitle at the end of this function copies the window's title into it.
    GtkWidget* label = gtk_label_new("");
    gtk_widget_add_css_class(label, "workbench-title");
    gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_END);
    gtk_label_set_single_line_mode(GTK_LABEL(label), TRUE);
    gtk_label_set_xalign(GTK_LABEL(label), 0.5f);
    gtk_widget_set_margin_start(label, static_cast<int>(titleInset));
    gtk_widget_set_margin_end(label, static_cast<int>(titleInset));
    // The window title is already announced; the label would only repeat it.
    gtk_accessible_update_state(GTK_ACCESSIBLE(label), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE, -1);
    gtk_header_bar_set_title_widget(GTK_HEADER_BAR(bar), label);
    gtk_window_set_titlebar(window, bar);
    // Stored without taking a reference; the header bar, which the window holds as its titlebar,
    // keeps the label alive.
    g_object_set_data(G_OBJECT(window), titleLabelKey, label);
    // Runs only once the bar is in place, so the first colours and the first title land on the new
    // bar.
    WorkbenchTitlebar::apply(window, dark);
    WorkbenchTitlebar::refreshTitle(window);
}

void WorkbenchTitlebar::apply(GtkWindow* window, bool dark) {
    // Removes the opposite class before adding this one, so the window never carries both. For
    // example, apply(true) followed by apply(false) leaves only the light class.
    gtk_widget_remove_css_class(GTK_WIDGET(window), dark ? "modaro-light" : "modaro-dark");
    gtk_widget_add_css_class(GTK_WIDGET(window), dark ? "modaro-dark" : "modaro-light");
}

void WorkbenchTitlebar::refreshTitle(GtkWindow* window) {
    if (GtkLabel* label = titleLabelOf(window)) {
        const char* title = gtk_window_get_title(window);
        gtk_label_set_text(label, title ? title : "");
    }
}

void applyThemeVariant(bool dark) {
    GtkSettings* settings = gtk_settings_get_default();
    if (!settings) {
        return;
    }
    gboolean current = FALSE;
    g_object_get(settings, "gtk-application-prefer-dark-theme", &current, nullptr);
    // Set only on a change: each setting reloads the theme for every widget.
    if (static_cast<bool>(current) != dark) {
        g_object_set(settings, "gtk-application-prefer-dark-theme", dark ? TRUE : FALSE, nullptr);
    }
}

void installWorkbenchStyle() {
    GdkDisplay* display = gdk_display_get_default();
    // The marker on the display makes every call after the first return early.
    if (!display || g_object_get_data(G_OBJECT(display), "modaro-style")) {
        return;
    }
    auto provider = GObjectPtr<GtkCssProvider>::adopt(gtk_css_provider_new());
    std::string css = workbenchStyleSheet();
    gtk_css_provider_load_from_data(provider.get(), css.c_str(), static_cast<gssize>(css.size()));
    gtk_style_context_add_provider_for_display(display, GTK_STYLE_PROVIDER(provider.get()),
                                               GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    // The display keeps its own reference to the provider, so the sheet stays in effect after the
    // local pointer drops its reference on return; the same data serves as the marker checked
    // above.
    g_object_set_data_full(G_OBJECT(display), "modaro-style", g_object_ref(provider.get()),
                           g_object_unref);
}

} // namespace modaro::launcher
