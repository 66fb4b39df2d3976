#include "launcher/system/portal_appearance.hpp"

#include "common/gobject_ptr.hpp"

#include <gio/gio.h>

namespace modaro::launcher {
namespace {

// "color-scheme" is 1 for dark; the value may come wrapped in one or two variants.
bool colorSchemeIsDark(GVariant* wrapped) {
    GVariant* value = g_variant_ref(wrapped);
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
    return dark;
}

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
    bool dark = colorSchemeIsDark(value);
    g_variant_unref(value);
    g_variant_unref(reply);
    return dark;
}

} // namespace

bool PortalAppearance::isDark() const {
    return readSystemIsDark();
}

PortalAppearance::~PortalAppearance() {
    if (bus_ && subscription_) {
        g_dbus_connection_signal_unsubscribe(bus_.get(), subscription_);
    }
}

void PortalAppearance::observe(std::function<void(bool)> changed) {
    changed_ = std::move(changed);
    if (subscription_) {
        return;
    }
    bus_ = GObjectPtr<GDBusConnection>::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
    if (!bus_) {
        return;
    }
    lastDark_ = readSystemIsDark();
    subscription_ = g_dbus_connection_signal_subscribe(
        bus_.get(), "org.freedesktop.portal.Desktop", "org.freedesktop.portal.Settings",
        "SettingChanged", "/org/freedesktop/portal/desktop", "org.freedesktop.appearance",
        G_DBUS_SIGNAL_FLAGS_NONE, onSettingChanged, this, nullptr);
}

void PortalAppearance::onSettingChanged(GDBusConnection*, const char*, const char*, const char*,
                                        const char*, GVariant* parameters, gpointer data) {
    auto* self = static_cast<PortalAppearance*>(data);
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ssv)"))) {
        return;
    }
    const char* space = nullptr;
    const char* key = nullptr;
    GVariant* value = nullptr;
    g_variant_get(parameters, "(&s&sv)", &space, &key, &value);
    bool isColorScheme = g_strcmp0(key, "color-scheme") == 0;
    bool dark = isColorScheme && colorSchemeIsDark(value);
    g_variant_unref(value);
    if (isColorScheme && dark != self->lastDark_) {
        self->lastDark_ = dark;
        if (self->changed_) {
            self->changed_(dark);
        }
    }
}

} // namespace modaro::launcher
