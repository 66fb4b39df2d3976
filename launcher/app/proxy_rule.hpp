#pragma once

#include "launcher/app/service_launch.hpp"

#include <string>
#include <utility>
#include <vector>

namespace modaro::launcher {

// Which proxy the workbench web views use. The workbench service is on the loopback
// address, and no proxy may stand between the page and it: the health probe goes
// direct, so a page load through a proxy could show another service than the one
// found ready.
struct WebProxyRule {
    enum class Mode {
        // The desktop's proxy settings, which keep loopback direct by default.
        desktopSettings,
        // Proxies from the environment, with loopback always direct.
        custom,
        // "no_proxy=*": nothing goes through a proxy.
        none,
    };
    Mode mode = Mode::desktopSettings;
    std::string defaultProxy; // for schemes without their own; empty: direct
    std::vector<std::pair<std::string, std::string>> schemeProxies; // scheme, proxy
    std::vector<std::string> ignoreHosts;
    bool operator==(const WebProxyRule&) const = default;
};

// Hosts that never go through a proxy.
inline const std::vector<std::string> loopbackHosts{"localhost", "127.0.0.0/8", "::1"};

// The rule for a launch environment, read as command-line tools read it: http_proxy
// (lower case only: a web server's CGI environment sets HTTP_PROXY from a request
// header), https_proxy or HTTPS_PROXY, all_proxy or ALL_PROXY, and no_proxy or
// NO_PROXY (hosts separated by commas). Without any proxy variable the desktop's
// settings apply.
WebProxyRule webProxyRule(const Environment& environment);

} // namespace modaro::launcher
