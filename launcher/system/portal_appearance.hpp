#pragma once

#include "launcher/app/ports.hpp"

namespace modaro::launcher {

// The desktop's dark/light preference from the settings portal's
// "org.freedesktop.appearance" "color-scheme" (1 = dark; 0, 2 or no portal = light).
class PortalAppearance final : public SystemAppearance {
public:
    bool isDark() const override;
    void observe(std::function<void(bool dark)> changed) override;

private:
    std::function<void(bool)> changed_;
};

} // namespace modaro::launcher
