#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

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

// Writes all of `bytes` to `fd`: one write call, continued only where a pipe took part.
// Gives 0, or the error that stopped it.
int writeAll(int fd, std::string_view bytes);

// Writes the outcome's two texts, each in one piece, to the given descriptors, and gives
// the run's exit status: the outcome's own, or 1 when its answer could not be written
// whole (a full disk, a closed pipe or standard output), which is then said on `errorFd`
// in place of the outcome's own message.
int writeOutcome(const RunOutcome& outcome, int outputFd, int errorFd);

// Holds each closed standard descriptor (0, 1, 2) with /dev/null open for reading, so that
// no file the run opens takes its number and gets the answer, and writing the answer there
// still fails as it would have.
void holdClosedStandardDescriptors();

} // namespace modaro::vision
