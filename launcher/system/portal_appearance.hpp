#pragma once

#include "common/gobject_ptr.hpp"
#include "launcher/app/ports.hpp"

#include <gio/gio.h>

namespace modaro::launcher {

// The desktop's dark/light preference from the settings portal on the session bus:
// "org.freedesktop.appearance" "color-scheme", 1 = dark, anything else (0 no
// preference, 2 light, no portal) = light. Read asynchronously, then followed
// through the portal's SettingChanged signal; nothing here waits on the bus.
class PortalAppearance final : public SystemAppearance {
public:
    PortalAppearance() = default;
    ~PortalAppearance() override;
    PortalAppearance(const PortalAppearance&) = delete;
    PortalAppearance& operator=(const PortalAppearance&) = delete;

    // Starts reading and following the portal; the value stays light until it answers.
    void connect();

    // Whether the first read has come back, with an answer or without one.
    bool settled() const { return settled_; }

    bool isDark() const override { return dark_; }
    void observe(std::function<void(bool dark)> changed) override;

private:
    static void onBus(GObject* source, GAsyncResult* result, gpointer self);
    static void onReadOne(GObject* source, GAsyncResult* result, gpointer self);
    static void onRead(GObject* source, GAsyncResult* result, gpointer self);
    static void onSettingChanged(GDBusConnection* bus, const char* sender, const char* path,
                                 const char* interface, const char* signal, GVariant* parameters,
                                 gpointer self);
    void read(const char* method, GAsyncReadyCallback done);
    // Takes the reply of a read (none when the call failed).
    void answered(GVariant* reply);
    void update(bool dark);

    GObjectPtr<GCancellable> cancellable_ = GObjectPtr<GCancellable>::adopt(g_cancellable_new());
    GObjectPtr<GDBusConnection> bus_;
    guint subscription_ = 0;
    // A change heard before the first read answers is newer than that answer.
    bool heardChange_ = false;
    bool settled_ = false;
    bool dark_ = false;
    std::function<void(bool)> changed_;
};

} // namespace modaro::launcher
