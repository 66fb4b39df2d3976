/*
 * Turns one health probe's HTTP answer into a WorkbenchHealth verdict. parseHealthBody accepts
 * only a JSON object whose members are all strings. decideHealth then requires status 200 and the
 * expected app name, and compares the reported edition with the wanted one, reading a missing
 * edition as the default.
 */
#include "launcher/app/health.hpp"

#include <nlohmann/json.hpp>

namespace modaro::launcher {

std::optional<HealthBody> parseHealthBody(const std::string& body) {
    // With exceptions off, malformed text yields a discarded value. That value fails the object
    // test below instead of throwing.
    auto json = nlohmann::json::parse(body, nullptr, /*allow_exceptions=*/false);
    if (!json.is_object()) {
        return std::nullopt;
    }
    HealthBody members;
    for (const auto& [key, value] : json.items()) {
        if (!value.is_string()) {
            return std::nullopt;
        }
        members[key] = value.get<std::string>();
    }
    return members;
}

WorkbenchHealth decideHealth(std::optional<int> status, const std::optional<HealthBody>& body,
                             const std::string& edition) {
    if (status != 200 || !body) {
        return WorkbenchHealth::unavailable;
    }
    auto app = body->find("app");
    if (app == body->end() || app->second != expectedWorkbenchApp) {
        return WorkbenchHealth::unavailable;
    }
    // A body without "edition" is read as defaultEdition, so such a service matches only when
    // "standard" is the edition asked for.
    auto reported = body->find("edition");
    const std::string& reportedEdition =
        reported == body->end() ? defaultEdition : reported->second;
    return reportedEdition == edition ? WorkbenchHealth::ready : WorkbenchHealth::differentBuild;
}

} // namespace modaro::launcher
