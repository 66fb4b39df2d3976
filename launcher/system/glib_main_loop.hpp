#pragma once

#include "launcher/app/ports.hpp"

namespace modaro::launcher {

// Timers on the GLib main context (the main thread) and the monotonic clock.
class GlibMainLoop final : public MainLoop {
public:
    double uptime() const override;
    void after(double seconds, std::function<void()> task) override;
};

} // namespace modaro::launcher
