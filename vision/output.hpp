#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace modaro::vision {

// What one run leaves behind: the bytes for standard output and standard error, and the
// exit status. On failure standard output stays empty.
struct RunOutcome {
    int exitStatus = 0;
    std::string standardOutput;
    std::string standardError;
};

// Compact JSON without a trailing newline. A value that cannot be serialised (text that is
// not UTF-8) becomes a failure with the serialiser's description; nothing partial is kept.
RunOutcome succeeded(const nlohmann::json& result);
// A run that succeeded without printing anything ("mask").
RunOutcome succeededSilently();
RunOutcome failed(std::string description);

// Writes the outcome's two texts, each in one piece, to the given descriptors.
void writeOutcome(const RunOutcome& outcome, int outputFd, int errorFd);

} // namespace modaro::vision
