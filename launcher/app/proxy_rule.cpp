/*
 * Turns a launch environment's proxy variables into the rule the workbench web views use. The
 * helpers trim blanks, pick the first non-blank variable among a list of names, and split the
 * comma-separated exception list. webProxyRule then picks one of three outcomes: the desktop's
 * settings, no proxy at all, or custom proxies whose ignored hosts always begin with the loopback
 * hosts.
 */
#include "launcher/app/proxy_rule.hpp"

#include <algorithm>
#include <optional>

namespace modaro::launcher {
namespace {

// Only spaces and tabs are trimmed, not other whitespace; an all-blank text gives the empty
// string, so " a.b\t" gives "a.b" and " \t" gives "".
std::string trimmed(const std::string& text) {
    auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) {
        return {};
    }
    auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// The first of the names that is set to something other than blanks.
std::optional<std::string> variable(const Environment& environment,
                                    std::initializer_list<const char*> names) {
    // Names are tried in order, so the first spelling wins when both are set; a variable set only
    // to blanks counts as unset and the next name is tried.
    for (const char* name : names) {
        auto found = environment.find(name);
        if (found != environment.end()) {
            std::string value = trimmed(found->second);
            if (!value.empty()) {
                return value;
            }
        }
    }
    return std::nullopt;
}

// Each comma-separated piece is trimmed and empty pieces are dropped: "a, ,b," gives {"a", "b"}.
// The loop condition allows start == size, so a trailing comma yields one empty piece that is
// dropped.
std::vector<std::string> hostList(const std::string& text) {
    std::vector<std::string> hosts;
    std::size_t start = 0;
    while (start <= text.size()) {
        auto comma = text.find(',', start);
        std::string host = trimmed(
            text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (!host.empty()) {
            hosts.push_back(host);
        }
        if (comma == std::string::npos) {
            break;
        }
        start = comma + 1;
    }
    return hosts;
}

} // namespace

WebProxyRule webProxyRule(const Environment& environment) {
    auto http = variable(environment, {"http_proxy"});
    auto https = variable(environment, {"https_proxy", "HTTPS_PROXY"});
    auto all = variable(environment, {"all_proxy", "ALL_PROXY"});
    auto exceptions = hostList(variable(environment, {"no_proxy", "NO_PROXY"}).value_or(""));

    WebProxyRule rule;
    // no_proxy alone changes nothing: the default desktop-settings mode stays.
    if (!http && !https && !all) {
        return rule;
    }
    // A "*" entry anywhere in the list turns every proxy off, even when proxy variables are set.
    if (std::find(exceptions.begin(), exceptions.end(), "*") != exceptions.end()) {
        rule.mode = WebProxyRule::Mode::none;
        return rule;
    }
    rule.mode = WebProxyRule::Mode::custom;
    rule.defaultProxy = all.value_or("");
    if (http) {
        rule.schemeProxies.emplace_back("http", *http);
    }
    if (https) {
        rule.schemeProxies.emplace_back("https", *https);
    }
    // Exceptions are appended after the loopback hosts in their own order, each at most once:
    // no_proxy "localhost,x,x" adds only "x".
    rule.ignoreHosts = loopbackHosts;
    for (const auto& host : exceptions) {
        if (std::find(rule.ignoreHosts.begin(), rule.ignoreHosts.end(), host) ==
            rule.ignoreHosts.end()) {
            rule.ignoreHosts.push_back(host);
        }
    }
    return rule;
}

} // namespace modaro::launcher
