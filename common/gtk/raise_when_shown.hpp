#pragma once

// Header only: the print tool builds against GTK 3 (its print dialog) and the picker
// against GTK 4, and one program cannot load both. Every call below exists in both.
#include <functional>
#include <glib.h>
#include <gtk/gtk.h>
#include <utility>

namespace modaro {

// Brings a window in front of other applications once it is on screen. A one-shot
// program's window can open behind the window the user clicked in, and the window
// manager only honours a raise for a mapped window; so every 0.12 s this asks `find` for
// the window, and the first time it is mapped runs `prepare` on it (keep above, place it)
// and presents it, then stops. Destroying the object stops the polling.
class RaiseWhenShown {
public:
    using Find = std::function<GtkWindow*()>;
    using Prepare = std::function<void(GtkWindow*)>;

    explicit RaiseWhenShown(Find find, Prepare prepare = {})
        : find_(std::move(find)), prepare_(std::move(prepare)),
          source_(g_timeout_add(pollIntervalMs, &RaiseWhenShown::tick, this)) {}
    ~RaiseWhenShown() {
        if (source_) {
            g_source_remove(source_);
        }
    }
    RaiseWhenShown(const RaiseWhenShown&) = delete;
    RaiseWhenShown& operator=(const RaiseWhenShown&) = delete;

private:
    static constexpr guint pollIntervalMs = 120;

    static gboolean tick(gpointer data) {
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

    Find find_;
    Prepare prepare_;
    guint source_ = 0;
};

} // namespace modaro
