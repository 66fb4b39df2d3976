#include "vision/output.hpp"

#include <cerrno>
#include <unistd.h>

namespace modaro::vision {

RunOutcome succeeded(const nlohmann::json& result) {
    try {
        return RunOutcome{0, result.dump(), {}};
    } catch (const nlohmann::json::exception& error) {
        return failed(error.what());
    }
}

RunOutcome succeededSilently() {
    return RunOutcome{0, {}, {}};
}

RunOutcome failed(std::string description) {
    return RunOutcome{1, {}, std::move(description)};
}

namespace {

// One write call for the whole text; the loop only continues what a pipe took partly.
void writeAll(int fd, const std::string& text) {
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return;
        }
        written += static_cast<std::size_t>(n);
    }
}

} // namespace

void writeOutcome(const RunOutcome& outcome, int outputFd, int errorFd) {
    writeAll(outputFd, outcome.standardOutput);
    writeAll(errorFd, outcome.standardError);
}

} // namespace modaro::vision
