#pragma once

#include "common/gobject_ptr.hpp"
#include "launcher/app/ports.hpp"

#include <gio/gio.h>

namespace modaro::launcher {

// The desktop's dark/light preference from the settings portal's
// "org.freedesktop.appearance" "color-scheme" (1 = dark; 0, 2 or no portal = light).
class PortalAppearance final : public SystemAppearance {
public:
    PortalAppearance() = default;
    ~PortalAppearance() override;
    PortalAppearance(const PortalAppearance&) = delete;
    PortalAppearance& operator=(const PortalAppearance&) = delete;

    bool isDark() const override;
    // Follows the portal's SettingChanged signal for "color-scheme".
    void observe(std::function<void(bool dark)> changed) override;

private:
    static void onSettingChanged(GDBusConnection* bus, const char* sender, const char* path,
                                 const char* interface, const char* signal, GVariant* parameters,
                                 gpointer self);

    std::function<void(bool)> changed_;
    GObjectPtr<GDBusConnection> bus_;
    guint subscription_ = 0;
    bool lastDark_ = false;
};

} // namespace modaro::launcher
