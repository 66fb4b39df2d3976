#pragma once

#include <functional>
#include <glib.h>
#include <gtk/gtk.h>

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

    explicit RaiseWhenShown(Find find, Prepare prepare = {});
    ~RaiseWhenShown();
    RaiseWhenShown(const RaiseWhenShown&) = delete;
    RaiseWhenShown& operator=(const RaiseWhenShown&) = delete;

private:
    static gboolean tick(gpointer self);
    Find find_;
    Prepare prepare_;
    guint source_ = 0;
};

} // namespace modaro
