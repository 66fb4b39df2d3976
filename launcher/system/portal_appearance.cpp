#include "launcher/system/portal_appearance.hpp"

#include "common/gobject_ptr.hpp"

#include <gio/gio.h>

namespace modaro::launcher {
namespace {

bool readSystemIsDark() {
    auto bus =
        GObjectPtr<GDBusConnection>::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
    if (!bus) {
        return false;
    }
    GVariant* reply = g_dbus_connection_call_sync(
        bus.get(), "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
        "org.freedesktop.portal.Settings", "Read",
        g_variant_new("(ss)", "org.freedesktop.appearance", "color-scheme"), nullptr,
        G_DBUS_CALL_FLAGS_NO_AUTO_START, 500, nullptr, nullptr);
    if (!reply) {
        return false;
    }
    // Read wraps the value in one or two variants depending on the portal version.
    GVariant* value = g_variant_get_child_value(reply, 0);
    while (value && g_variant_is_of_type(value, G_VARIANT_TYPE_VARIANT)) {
        GVariant* inner = g_variant_get_variant(value);
        g_variant_unref(value);
        value = inner;
    }
    bool dark = value && g_variant_is_of_type(value, G_VARIANT_TYPE_UINT32) &&
                g_variant_get_uint32(value) == 1;
    if (value) {
        g_variant_unref(value);
    }
    g_variant_unref(reply);
    return dark;
}

} // namespace

bool PortalAppearance::isDark() const {
    return readSystemIsDark();
}

void PortalAppearance::observe(std::function<void(bool)> changed) {
    changed_ = std::move(changed);
}

} // namespace modaro::launcher
