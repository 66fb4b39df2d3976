#pragma once

#include <map>
#include <optional>
#include <string>

namespace modaro::launcher {

// The outcome of one health probe.
enum class WorkbenchHealth { ready, unavailable, differentBuild };

inline constexpr const char* expectedWorkbenchApp = "Nimbra modaro workbench";
inline constexpr const char* defaultEdition = "standard";
inline constexpr double healthProbeTimeoutSeconds = 0.7;
inline constexpr double healthProbePauseSeconds = 0.35;
inline constexpr double serviceWaitLimitSeconds = 120.0;

using HealthBody = std::map<std::string, std::string>;

// A health answer's body: a JSON object whose members are all strings. Anything
// else (not JSON, not an object, one member of another type) counts as no body.
std::optional<HealthBody> parseHealthBody(const std::string& body);

// Decides one probe from its HTTP status (none when nothing answered) and body.
WorkbenchHealth decideHealth(std::optional<int> status, const std::optional<HealthBody>& body,
                             const std::string& edition);

} // namespace modaro::launcher
