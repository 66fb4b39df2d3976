/*
 * Adapts GLib to the main-loop port. uptime is the monotonic clock in seconds, and after runs a
 * task once from a default-priority timeout.
 */
#include "launcher/system/glib_main_loop.hpp"

#include <cmath>
#include <glib.h>

namespace modaro::launcher {

double GlibMainLoop::uptime() const {
    return static_cast<double>(g_get_monotonic_time()) / 1e6;
}

void GlibMainLoop::after(double seconds, std::function<void()> task) {
    auto* owned = new std::function<void()>(std::move(task));
    // Negative delays become 0, and 1.2345 s rounds to 1235 ms.
    auto milliseconds = static_cast<guint>(std::lround(std::max(0.0, seconds) * 1000));
    // The destroy notify deletes the heap copy of the task once the source is removed after its
    // single run.
    g_timeout_add_full(
        G_PRIORITY_DEFAULT, milliseconds,
        [](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_REMOVE;
        },
        owned, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

} // namespace modaro::launcher
