/*
 * Defines RaiseWhenShown out of line. The constructor starts a GLib timeout that holds this, so
 * the object must stay at its address while polling. tick clears source_ once it presents the
 * window, so the destructor does not remove a source that GLib has already dropped.
 */
#include "common/gtk/raise_when_shown.hpp"

#include <utility>

namespace modaro {

namespace {
constexpr guint pollIntervalMs = 120;
}

RaiseWhenShown::RaiseWhenShown(Find find, Prepare prepare)
    : find_(std::move(find)), prepare_(std::move(prepare)),
      source_(g_timeout_add(pollIntervalMs, &RaiseWhenShown::tick, this)) {}

RaiseWhenShown::~RaiseWhenShown() {
    if (source_) {
        g_source_remove(source_);
    }
}

gboolean RaiseWhenShown::tick(gpointer data) {
    auto* self = static_cast<RaiseWhenShown*>(data);
    GtkWindow* window = self->find_();
    if (!window || !gtk_widget_get_mapped(GTK_WIDGET(window))) {
        return G_SOURCE_CONTINUE;
    }
    if (self->prepare_) {
        self->prepare_(window);
    }
    gtk_window_present_with_time(window, GDK_CURRENT_TIME);
    self->source_ = 0;
    return G_SOURCE_REMOVE;
}

} // namespace modaro
