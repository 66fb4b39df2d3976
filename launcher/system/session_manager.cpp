/*
 * Asks the bus daemon synchronously whether org.gnome.SessionManager has an owner, and answers
 * false when no session bus is reachable or the call fails.
 */
#include "launcher/system/session_manager.hpp"

#include "common/gobject_ptr.hpp"

#include <gio/gio.h>

namespace modaro::launcher {

bool sessionManagerRunning() {
    auto bus =
        GObjectPtr<GDBusConnection>::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
    if (!bus) {
        return false;
    }
    // The call waits at most 2000 ms, and the expected type makes any reply other than (b) count
    // as a failure.
    GVariant* reply = g_dbus_connection_call_sync(
        bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "NameHasOwner", g_variant_new("(s)", "org.gnome.SessionManager"), G_VARIANT_TYPE("(b)"),
        G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
    if (!reply) {
        return false;
    }
    gboolean owned = FALSE;
    g_variant_get(reply, "(b)", &owned);
    g_variant_unref(reply);
    return owned;
}

} // namespace modaro::launcher
