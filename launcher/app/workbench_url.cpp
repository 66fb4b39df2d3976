/*
 * Takes the scheme, host and port of a URL as written, compares them to decide whether a URL
 * belongs to the workbench service, and joins endpoint paths onto the service's address. urlOrigin
 * parses step by step with schemeOf and parsePort and leaves a part empty when it cannot be read.
 * isWorkbench compares two such origins field by field, so an empty part matches only another
 * empty part.
 */
#include "launcher/app/workbench_url.hpp"

#include <charconv>

namespace modaro::launcher {
namespace {

// The first character must be a letter; later ones may also be digits, '+', '-' or '.'.
bool isSchemeChar(char c, bool first) {
    bool alpha = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (first) {
        return alpha;
    }
    return alpha || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

// rest is set only on success, to the index just after the colon.
std::optional<std::string> schemeOf(const std::string& url, std::size_t& rest) {
    auto colon = url.find(':');
    if (colon == std::string::npos || colon == 0) {
        return std::nullopt;
    }
    for (std::size_t i = 0; i < colon; ++i) {
        if (!isSchemeChar(url[i], i == 0)) {
            return std::nullopt;
        }
    }
    rest = colon + 1;
    return url.substr(0, colon);
}

std::optional<int> parsePort(std::string_view digits) {
    if (digits.empty()) {
        return std::nullopt;
    }
    int port = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
    // from_chars rejects overflow and a leading '+'. The whole text must be digits within 0–65535,
    // so "80a" or "70000" gives no port.
    if (error != std::errc() || end != digits.data() + digits.size() || port < 0 || port > 65535) {
        return std::nullopt;
    }
    return port;
}

} // namespace

UrlOrigin urlOrigin(const std::string& url) {
    UrlOrigin origin;
    std::size_t rest = 0;
    origin.scheme = schemeOf(url, rest);
    // Without "//" after the scheme, as in "mailto:x", only the scheme is filled in.
    if (!origin.scheme || url.compare(rest, 2, "//") != 0) {
        return origin;
    }
    std::size_t start = rest + 2;
    // The authority ends at the first '/', '?' or '#', or runs to the end of the URL.
    std::size_t end = url.find_first_of("/?#", start);
    std::string authority =
        url.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // Any user information up to the last '@' is dropped, so "u:p@host:80" leaves "host:80".
    if (auto at = authority.rfind('@'); at != std::string::npos) {
        authority.erase(0, at + 1);
    }
    std::string_view hostAndPort = authority;
    std::size_t portColon = std::string::npos;
    // A bracketed IPv6 host keeps its brackets, and only a colon right after ']' starts a port, so
    // the colons inside the brackets are never taken as a port separator.
    if (!hostAndPort.empty() && hostAndPort.front() == '[') {
        auto close = hostAndPort.find(']');
        if (close == std::string::npos) {
            return origin;
        }
        origin.host = std::string(hostAndPort.substr(0, close + 1));
        if (close + 1 < hostAndPort.size() && hostAndPort[close + 1] == ':') {
            portColon = close + 1;
        }
    } else {
        // With no colon, rfind gives npos and substr takes the whole authority as the host.
        portColon = hostAndPort.rfind(':');
        origin.host = std::string(hostAndPort.substr(0, portColon));
    }
    if (origin.host && origin.host->empty()) {
        origin.host.reset();
    }
    if (portColon != std::string::npos) {
        origin.port = parsePort(hostAndPort.substr(portColon + 1));
    }
    return origin;
}

bool isWorkbench(const std::string& url, const std::string& workbench) {
    return urlOrigin(url) == urlOrigin(workbench);
}

std::string workbenchEndpoint(const std::string& path, const std::string& workbench) {
    if (!workbench.empty() && workbench.back() == '/') {
        return workbench + path;
    }
    return workbench + "/" + path;
}

} // namespace modaro::launcher
