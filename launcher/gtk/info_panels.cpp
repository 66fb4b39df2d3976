/*
 * Builds and keeps the About and release-notes panels as GTK windows with a dialog role, each made
 * once by makePanel and then presented again on later requests. Both panels share one display-wide
 * stylesheet, installed the first time a panel is made, and get a light or dark class from the
 * appearance. Only the release-notes panel follows later recolouring. Its text is read from the
 * resources folder, and its size comes from the screen area under the workbench window;
 * dropReleaseNotes destroys it, so the next request rebuilds it. The destructor destroys and
 * unrefs any panel still held.
 */
#include "launcher/gtk/info_panels.hpp"

#include "common/gobject_ptr.hpp"
#include "launcher/app/appearance.hpp"
#include "launcher/app/service_launch.hpp"
#include "launcher/bridge/info_panels.hpp"
#include "launcher/gtk/open_url.hpp"
#include "launcher/gtk/window_shell.hpp"
#include "launcher/gtk/workbench_window.hpp"

#include <array>
#include <string>
#include <utility>

#ifdef GDK_WINDOWING_X11
#include <gdk/x11/gdkx.h>
#endif

namespace modaro::launcher {
namespace {

// CSS class on every panel window, which the panel stylesheet can target.
constexpr const char* panelClass = "modaro-panel";

// Removing the opposite class before adding the requested one leaves only the requested one of the
// two, so switching from dark to light leaves no stale class, and a repeated call changes nothing.
void applyLook(GtkWindow* panel, bool dark) {
    gtk_widget_remove_css_class(GTK_WIDGET(panel), dark ? "modaro-light" : "modaro-dark");
    gtk_widget_add_css_class(GTK_WIDGET(panel), dark ? "modaro-dark" : "modaro-light");
}

// Installs the stylesheet once per display. The provider is stored on the display under a data
// key, which both marks the stylesheet as installed and keeps a reference to it for as long as the
// entry lives. Without a default display, nothing is installed.
void installPanelStyle() {
    GdkDisplay* display = gdk_display_get_default();
    if (!display || g_object_get_data(G_OBJECT(display), "modaro-panel-style")) {
        return;
    }
    auto provider = GObjectPtr<GtkCssProvider>::adopt(gtk_css_provider_new());
    std::string css = panelStyleSheet();
    gtk_css_provider_load_from_data(provider.get(), css.c_str(), static_cast<gssize>(css.size()));
    gtk_style_context_add_provider_for_display(display, GTK_STYLE_PROVIDER(provider.get()),
                                               GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    // The display's data entry holds its own reference, released with g_object_unref when the
    // entry goes, so the provider outlives this local.
    g_object_set_data_full(G_OBJECT(display), "modaro-panel-style", g_object_ref(provider.get()),
                           g_object_unref);
}

// The visible area of the workbench window's screen, or of the first screen.
std::optional<Size> screenAreaFor(GtkWindow* window) {
    GdkDisplay* display = gdk_display_get_default();
    // A window has a surface only once it is realised, so a null or unrealised window, like a
    // missing monitor, falls back to visibleScreenArea().
    GdkSurface* surface = window && gtk_widget_get_realized(GTK_WIDGET(window))
                              ? gtk_native_get_surface(GTK_NATIVE(window))
                              : nullptr;
    GdkMonitor* monitor =
        display && surface ? gdk_display_get_monitor_at_surface(display, surface) : nullptr;
    if (!monitor) {
        return visibleScreenArea();
    }
    // Starts from the monitor's full geometry; on X11 the work area, which leaves out space the
    // desktop reserves for its panels, replaces it.
    GdkRectangle area{};
    gdk_monitor_get_geometry(monitor, &area);
#ifdef GDK_WINDOWING_X11
    if (GDK_IS_X11_MONITOR(monitor)) {
        gdk_x11_monitor_get_workarea(monitor, &area);
    }
#endif
    // Only the size is kept; the area's origin is dropped.
    return Size{static_cast<double>(area.width), static_cast<double>(area.height)};
}

// Escape closes the panel, as its Close button does.
void closeOnEscape(GtkWindow* panel) {
    GtkEventController* keys = gtk_shortcut_controller_new();
    // In the capture phase the shortcut sees Escape before a child such as the release notes' text
    // view can take it. It fires the window's built-in window.close action, and with hide-on-close
    // that only hides the panel.
    gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
    gtk_shortcut_controller_add_shortcut(
        GTK_SHORTCUT_CONTROLLER(keys),
        gtk_shortcut_new(gtk_keyval_trigger_new(GDK_KEY_Escape, GdkModifierType(0)),
                         gtk_named_action_new("window.close")));
    gtk_widget_add_controller(GTK_WIDGET(panel), keys);
}

GtkWidget* closeButton(GtkWindow* panel, const std::string& label) {
    GtkWidget* button = gtk_button_new_with_label(label.c_str());
    // Closing goes through gtk_window_close, so the button takes the same hide-on-close path as
    // the title bar's close.
    g_signal_connect_swapped(button, "clicked", G_CALLBACK(gtk_window_close), panel);
    gtk_widget_set_halign(button, GTK_ALIGN_END);
    return button;
}

const char* applicationIconName() {
    GtkIconTheme* theme = gtk_icon_theme_get_for_display(gdk_display_get_default());
    // Answers the first of these names the display's icon theme has, tried in order, and
    // image-missing when it has none of them.
    for (const char* name : {"com.nimbra.Modaro", "camera-photo", "applications-graphics"}) {
        if (gtk_icon_theme_has_icon(theme, name)) {
            return name;
        }
    }
    return "image-missing";
}

// Escapes text for Pango markup, so an &, < or > in a translated text or the website cannot break
// the About label's markup. The escaped buffer is copied into the returned string.
std::string escaped(const std::string& text) {
    GCharPtr markup(g_markup_escape_text(text.c_str(), -1));
    return markup.get();
}

} // namespace

InfoPanels::~InfoPanels() {
    // exchange clears the member before the unref, so it never points at a released window. The
    // unref gives up the reference makePanel took.
    for (GtkWindow** panel : {&aboutPanel_, &releaseNotesPanel_}) {
        if (*panel) {
            gtk_window_destroy(*panel);
            g_object_unref(std::exchange(*panel, nullptr));
        }
    }
}

// Every panel is hidden, not destroyed, on close, so the same window and its widgets are reused by
// the next show.
GtkWindow* InfoPanels::makePanel(const char* title, int width, int height, bool resizable) {
    installPanelStyle();
    // A dialog to assistive technologies, not a plain window.
    GtkWindow* panel = GTK_WINDOW(
        g_object_new(GTK_TYPE_WINDOW, "accessible-role", GTK_ACCESSIBLE_ROLE_DIALOG, nullptr));
    // Takes a reference of the panel's own, held by aboutPanel_ or releaseNotesPanel_ and given up
    // by the destructor or dropReleaseNotes.
    g_object_ref_sink(panel);
    gtk_widget_add_css_class(GTK_WIDGET(panel), panelClass);
    gtk_window_set_title(panel, title);
    gtk_window_set_default_size(panel, width, height);
    gtk_window_set_resizable(panel, resizable);
    gtk_window_set_hide_on_close(panel, TRUE);
    // The look at the moment of creation. The About panel keeps it, since recolour only touches
    // the release-notes panel.
    applyLook(panel, look_.darkTitlebar());
    closeOnEscape(panel);
    return panel;
}

void InfoPanels::beep() {
    GtkWindow* window = windows_.mainWindow();
    // An unrealised main window cannot ring its own bell, so the display beeps instead; with
    // neither, nothing sounds.
    if (window && gtk_widget_get_realized(GTK_WIDGET(window))) {
        gtk_widget_error_bell(GTK_WIDGET(window));
    } else if (GdkDisplay* display = gdk_display_get_default()) {
        gdk_display_beep(display);
    }
}

void InfoPanels::showAbout() {
    if (aboutPanel_) {
        // Kept for the whole run: the workbench window it was built over may have closed
        // and another opened since.
        gtk_window_set_transient_for(aboutPanel_, windows_.mainWindow());
        gtk_window_present(aboutPanel_);
        return;
    }
    // The texts are chosen in the language of this first request; a later language change does not
    // rebuild the panel.
    AboutTexts texts = aboutTexts(look_.english(), context_.releaseVersion, context_.buildVersion);
    GtkWindow* panel = makePanel(texts.title.c_str(), static_cast<int>(aboutPanelSize.width),
                                 static_cast<int>(aboutPanelSize.height), false);

    GtkWidget* content = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    GtkWidget* top = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 14);
    gtk_widget_set_margin_top(top, 24);
    gtk_widget_set_margin_start(top, 25);
    GtkWidget* icon = gtk_image_new_from_icon_name(applicationIconName());
    // Named for assistive technologies as the heading beside it, not "GtkImage".
    gtk_accessible_update_property(GTK_ACCESSIBLE(icon), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                   texts.heading.c_str(), -1);
    // Both the rendered icon and its minimum allocation are 64 pixels, so a theme icon of another
    // size does not change the header's height.
    gtk_image_set_pixel_size(GTK_IMAGE(icon), 64);
    gtk_widget_set_size_request(icon, 64, 64);
    GtkWidget* heading = gtk_label_new(texts.heading.c_str());
    gtk_widget_add_css_class(heading, "about-heading");
    gtk_widget_set_valign(heading, GTK_ALIGN_CENTER);
    gtk_box_append(GTK_BOX(top), icon);
    gtk_box_append(GTK_BOX(top), heading);

    // One selectable text: the version line, the download link, then the notice in
    // the secondary colour.
    std::string markup = escaped(texts.versionLine) + "<a href=\"" +
                         escaped(context_.downloadWebsite) + "\">" + escaped(texts.downloadLink) +
                         "</a><span fgalpha=\"62%\">" + escaped(texts.notice) + "</span>";
    // The markup is built from escaped pieces, and the notice's span sets fgalpha to 62 percent,
    // which dims it against the version line and the link.
    GtkWidget* text = gtk_label_new(nullptr);
    gtk_label_set_markup(GTK_LABEL(text), markup.c_str());
    gtk_widget_add_css_class(text, "about-text");
    gtk_label_set_wrap(GTK_LABEL(text), TRUE);
    gtk_label_set_wrap_mode(GTK_LABEL(text), PANGO_WRAP_WORD_CHAR);
    gtk_label_set_xalign(GTK_LABEL(text), 0);
    gtk_label_set_yalign(GTK_LABEL(text), 0);
    gtk_label_set_selectable(GTK_LABEL(text), TRUE);
    gtk_widget_set_margin_top(text, 14);
    gtk_widget_set_margin_start(text, 28);
    gtk_widget_set_margin_end(text, 28);
    gtk_widget_set_vexpand(text, TRUE);
    // Returning TRUE tells GTK the link was handled, so openUrl alone opens it and GTK's own URI
    // handling is skipped.
    g_signal_connect(text, "activate-link", G_CALLBACK(+[](GtkLabel*, const char* uri, gpointer) {
                         openUrl(uri);
                         return TRUE;
                     }),
                     nullptr);

    GtkWidget* button = closeButton(panel, texts.close);
    gtk_widget_set_margin_top(button, 10);
    gtk_widget_set_margin_end(button, 23);
    gtk_widget_set_margin_bottom(button, 16);

    gtk_box_append(GTK_BOX(content), top);
    gtk_box_append(GTK_BOX(content), text);
    gtk_box_append(GTK_BOX(content), button);
    gtk_window_set_child(panel, content);
    // The button has the keyboard, not the text: nothing shows selected at first.
    gtk_window_set_focus(panel, button);
    // Placed over the workbench window, not wherever the window manager likes.
    if (GtkWindow* main = windows_.mainWindow()) {
        gtk_window_set_transient_for(panel, main);
    }
    // Stored only once the panel is complete; a second showAbout takes the early return above.
    aboutPanel_ = panel;
    gtk_window_present(panel);
}

void InfoPanels::showReleaseNotes() {
    // An existing panel shows the notes as they were read at its first show; only dropReleaseNotes
    // makes the next request read the file again.
    if (releaseNotesPanel_) {
        gtk_window_present(releaseNotesPanel_);
        return;
    }
    // A missing file and an unreadable one end the same way: a beep, and no panel.
    auto file = releaseNotesFile(context_.resourcesFolder);
    auto notes = file ? readReleaseNotes(*file) : std::nullopt;
    if (!notes) {
        beep();
        return;
    }
    // The size and the minimum both come from the screen under the workbench window, or from the
    // first screen when that window is absent or unrealised.
    PanelGeometry geometry = releaseNotesPanelGeometry(screenAreaFor(windows_.mainWindow()));
    ReleaseNotesTexts texts = releaseNotesTexts(look_.english());
    GtkWindow* panel = makePanel(texts.title.c_str(), static_cast<int>(geometry.size.width),
                                 static_cast<int>(geometry.size.height), true);
    // On a resizable window, the size request is the minimum the user can shrink the panel to.
    gtk_widget_set_size_request(GTK_WIDGET(panel), static_cast<int>(geometry.minimum.width),
                                static_cast<int>(geometry.minimum.height));
    // Floating: it stays above the workbench window while that is open.
    if (GtkWindow* main = windows_.mainWindow()) {
        gtk_window_set_transient_for(panel, main);
    }

    GtkWidget* content = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    GtkWidget* scroller = gtk_scrolled_window_new();
    gtk_scrolled_window_set_has_frame(GTK_SCROLLED_WINDOW(scroller), FALSE);
    gtk_widget_set_vexpand(scroller, TRUE);
    GtkWidget* text = gtk_text_view_new();
    gtk_widget_add_css_class(text, "release-notes-text");
    gtk_text_view_set_editable(GTK_TEXT_VIEW(text), FALSE);
    gtk_text_view_set_cursor_visible(GTK_TEXT_VIEW(text), FALSE);
    gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(text), GTK_WRAP_WORD_CHAR);
    gtk_text_view_set_left_margin(GTK_TEXT_VIEW(text), 14);
    gtk_text_view_set_right_margin(GTK_TEXT_VIEW(text), 14);
    gtk_text_view_set_top_margin(GTK_TEXT_VIEW(text), 12);
    gtk_text_view_set_bottom_margin(GTK_TEXT_VIEW(text), 12);
    // Shown as it is: plain text, no markup.
    gtk_text_buffer_set_text(gtk_text_view_get_buffer(GTK_TEXT_VIEW(text)), notes->c_str(),
                             static_cast<int>(notes->size()));
    // Names the text view for assistive technologies, since its content alone does not say what it
    // is.
    gtk_accessible_update_property(GTK_ACCESSIBLE(text), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                   texts.accessibleLabel.c_str(), -1);
    gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scroller), text);

    GtkWidget* button = closeButton(panel, texts.close);
    gtk_widget_set_margin_top(button, 10);
    gtk_widget_set_margin_end(button, 14);
    gtk_widget_set_margin_bottom(button, 12);

    gtk_box_append(GTK_BOX(content), scroller);
    gtk_box_append(GTK_BOX(content), button);
    gtk_window_set_child(panel, content);
    // Focus starts on the button, as in the About panel, so no text shows as selected.
    gtk_window_set_focus(panel, button);
    releaseNotesPanel_ = panel;
    gtk_window_present(panel);
}

void InfoPanels::dropReleaseNotes() {
    // exchange clears the member first, so showReleaseNotes and recolour see no panel from here
    // on. The unref then gives up the panel's own reference from makePanel.
    if (GtkWindow* panel = std::exchange(releaseNotesPanel_, nullptr)) {
        gtk_window_destroy(panel);
        g_object_unref(panel);
    }
}

void InfoPanels::recolour(bool dark) {
    // The About panel is left with the look it was built with.
    if (releaseNotesPanel_) {
        applyLook(releaseNotesPanel_, dark);
    }
}

} // namespace modaro::launcher
