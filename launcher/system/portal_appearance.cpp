/*
 * Follows the desktop's dark preference through the settings portal without blocking. connect
 * fetches the session bus asynchronously; onBus then subscribes to SettingChanged and reads the
 * colour scheme with ReadOne, retrying with Read when that method is unknown. Every answer or
 * signal goes through update, which calls the observer only on a real change. One cancellable
 * spans all pending calls, so the destructor cancels it and each callback returns on a cancelled
 * error before touching the object.
 */
#include "launcher/system/portal_appearance.hpp"

#include <cstring>

namespace modaro::launcher {
namespace {

constexpr const char* portalName = "org.freedesktop.portal.Desktop";
constexpr const char* portalPath = "/org/freedesktop/portal/desktop";
constexpr const char* settingsInterface = "org.freedesktop.portal.Settings";
constexpr const char* appearanceNamespace = "org.freedesktop.appearance";
constexpr const char* colorSchemeKey = "color-scheme";

// ReadOne answers the value in one variant, the older Read in two: unwrap them all.
bool isDarkScheme(GVariant* value) {
    GVariantPtr inner(g_variant_ref(value));
    // Unwraps any depth: Read's variant inside a variant and ReadOne's single variant both end at
    // the inner value.
    while (g_variant_is_of_type(inner.get(), G_VARIANT_TYPE_VARIANT)) {
        inner.reset(g_variant_get_variant(inner.get()));
    }
    // Only a uint32 equal to 1 counts as dark; a value of any other type also reads as light.
    return g_variant_is_of_type(inner.get(), G_VARIANT_TYPE_UINT32) &&
           g_variant_get_uint32(inner.get()) == 1;
}

// The answer of a finished call, or nothing; a cancelled call (the object is gone)
// reports cancelled so that the caller touches nothing.
GVariant* finishCall(GObject* source, GAsyncResult* result, bool& cancelled, bool& unknownMethod) {
    GError* rawError = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &rawError);
    GErrorPtr error(rawError);
    cancelled = error && g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED);
    unknownMethod =
        error && g_error_matches(error.get(), G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD);
    return reply;
}

} // namespace

PortalAppearance::~PortalAppearance() {
    // Cancelling first makes every pending bus fetch and call finish with a cancelled error, which
    // the callbacks check before using this.
    g_cancellable_cancel(cancellable_.get());
    if (bus_ && subscription_) {
        g_dbus_connection_signal_unsubscribe(bus_.get(), subscription_);
    }
}

void PortalAppearance::connect() {
    // Returns at once when a bus is already held.
    if (bus_ || g_cancellable_is_cancelled(cancellable_.get())) {
        return;
    }
    g_bus_get(G_BUS_TYPE_SESSION, cancellable_.get(), onBus, this);
}

void PortalAppearance::observe(std::function<void(bool)> changed) {
    changed_ = std::move(changed);
}

void PortalAppearance::update(bool dark) {
    // Repeated values are dropped so the observer hears only changes; since dark_ starts false, a
    // first answer of light calls nothing.
    if (dark == dark_) {
        return;
    }
    dark_ = dark;
    if (changed_) {
        changed_(dark_);
    }
}

void PortalAppearance::onBus(GObject*, GAsyncResult* result, gpointer data) {
    GError* rawError = nullptr;
    GDBusConnection* bus = g_bus_get_finish(result, &rawError);
    GErrorPtr error(rawError);
    // On cancellation data points at a destroyed object, so nothing may be read through it.
    if (g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
        return; // the object is gone
    }
    auto* self = static_cast<PortalAppearance*>(data);
    if (!bus) {
        self->settled_ = true; // no session bus: the appearance stays light
        return;
    }
    self->bus_ = GObjectPtr<GDBusConnection>::adopt(bus);
    // Subscribing before the first read means a change arriving while that read is in flight is
    // not lost, and heardChange_ then stops the older read from overwriting it.
    self->subscription_ = g_dbus_connection_signal_subscribe(
        bus, portalName, settingsInterface, "SettingChanged", portalPath, appearanceNamespace,
        G_DBUS_SIGNAL_FLAGS_NONE, onSettingChanged, self, nullptr);
    self->read("ReadOne", onReadOne);
}

void PortalAppearance::read(const char* method, GAsyncReadyCallback done) {
    // No auto-start: a desktop without a running portal has no appearance to follow,
    // and starting one here would leave a process behind.
    g_dbus_connection_call(bus_.get(), portalName, portalPath, settingsInterface, method,
                           g_variant_new("(ss)", appearanceNamespace, colorSchemeKey), nullptr,
                           G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, cancellable_.get(), done, this);
}

void PortalAppearance::onReadOne(GObject* source, GAsyncResult* result, gpointer data) {
    bool cancelled = false, unknownMethod = false;
    GVariant* reply = finishCall(source, result, cancelled, unknownMethod);
    if (cancelled) {
        return;
    }
    auto* self = static_cast<PortalAppearance*>(data);
    // A reply, or any failure other than an unknown method, settles the read; only an
    // unknown-method error retries with Read.
    if (!reply && unknownMethod) {
        self->read("Read", onRead); // portals before version 2 have only Read
        return;
    }
    self->answered(reply);
}

void PortalAppearance::onRead(GObject* source, GAsyncResult* result, gpointer data) {
    bool cancelled = false, unknownMethod = false;
    GVariant* reply = finishCall(source, result, cancelled, unknownMethod);
    if (!cancelled) {
        static_cast<PortalAppearance*>(data)->answered(reply);
    }
}

void PortalAppearance::answered(GVariant* reply) {
    // Settled even without a reply, so settled() turns true while the value stays as it was.
    settled_ = true;
    if (!reply) {
        return; // no portal, or no such setting: light
    }
    const GVariantPtr owned(reply);
    // Child 0 of the (v) reply is the variant that holds the setting.
    const GVariantPtr value(g_variant_get_child_value(reply, 0));
    if (!heardChange_) {
        update(isDarkScheme(value.get()));
    }
}

void PortalAppearance::onSettingChanged(GDBusConnection*, const char*, const char*, const char*,
                                        const char*, GVariant* parameters, gpointer data) {
    const char* space = nullptr;
    const char* key = nullptr;
    GVariant* rawValue = nullptr;
    // &s borrows the strings from parameters; v hands over a new reference, which value releases.
    g_variant_get(parameters, "(&s&sv)", &space, &key, &rawValue);
    const GVariantPtr value(rawValue);
    auto* self = static_cast<PortalAppearance*>(data);
    // The subscription already filters on the appearance namespace as its first argument; the key
    // check drops the namespace's other settings.
    if (std::strcmp(space, appearanceNamespace) == 0 && std::strcmp(key, colorSchemeKey) == 0) {
        self->heardChange_ = true;
        self->update(isDarkScheme(value.get()));
    }
}

} // namespace modaro::launcher
