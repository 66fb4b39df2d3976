#pragma once

#include "launcher/app/ports.hpp"

namespace modaro::launcher {

// One libsoup session per request: no proxy resolver and no cookie jar, so nothing
// survives from one probe to the next and no system proxy sees the loopback address.
class SoupHealthProbe final : public HealthProbe {
public:
    void get(const std::string& url, double timeoutSeconds,
             std::function<void(std::optional<int>, std::string)> done) override;
};

} // namespace modaro::launcher
