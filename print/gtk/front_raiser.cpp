/*
 * Polls with a GLib timeout until a visible top-level window exists, then keeps it above and
 * presents it once. The constructor starts the timer with this object as its data, and the
 * destructor removes the timer if it is still running.
 */
#include "print/gtk/front_raiser.hpp"

#include <gtk/gtk.h>

namespace modaro::print {
namespace {

GtkWindow* windowToRaise() {
    GList* toplevels = gtk_window_list_toplevels();
    GtkWindow* modal = nullptr;
    GtkWindow* firstVisible = nullptr;
    for (GList* item = toplevels; item; item = item->next) {
        auto* window = GTK_WINDOW(item->data);
        if (!gtk_widget_get_visible(GTK_WIDGET(window))) {
            continue;
        }
        if (!modal && gtk_window_get_modal(window)) {
            modal = window;
        }
        if (!firstVisible) {
            firstVisible = window;
        }
    }
    g_list_free(toplevels);
    return modal ? modal : firstVisible;
}

} // namespace

FrontRaiser::FrontRaiser() : source_(g_timeout_add(120, &FrontRaiser::tick, this)) {}

FrontRaiser::~FrontRaiser() {
    if (source_) {
        g_source_remove(source_);
    }
}

gboolean FrontRaiser::tick(gpointer self) {
    GtkWindow* window = windowToRaise();
    if (!window) {
        return G_SOURCE_CONTINUE;
    }
    gtk_window_set_keep_above(window, TRUE);
    gtk_window_present_with_time(window, GDK_CURRENT_TIME);
    // Returning G_SOURCE_REMOVE ends the source; zeroing the id keeps the destructor from removing
    // it a second time.
    static_cast<FrontRaiser*>(self)->source_ = 0;
    return G_SOURCE_REMOVE;
}

} // namespace modaro::print
