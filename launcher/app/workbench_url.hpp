#pragma once

#include <optional>
#include <string>

namespace modaro::launcher {

// The workbench service's address; its page and every endpoint live under it.
inline constexpr const char* workbenchAddress = "http://127.0.0.1:9786/";
inline constexpr int workbenchPort = 9786;

// The parts of a URL the workbench test compares, as written (no case folding).
struct UrlOrigin {
    std::optional<std::string> scheme;
    std::optional<std::string> host;
    std::optional<int> port;
    bool operator==(const UrlOrigin&) const = default;
};

UrlOrigin urlOrigin(const std::string& url);

// True when the URL has the workbench's scheme, host and port, compared exactly;
// path, query and fragment are not looked at.
bool isWorkbench(const std::string& url, const std::string& workbench = workbenchAddress);

// The workbench address with a path appended ("api/health" → ".../api/health").
std::string workbenchEndpoint(const std::string& path,
                              const std::string& workbench = workbenchAddress);

} // namespace modaro::launcher
