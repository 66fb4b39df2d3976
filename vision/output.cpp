#include "vision/output.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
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

int writeAll(int fd, std::string_view bytes) {
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            // A write that takes nothing without an error is a full device too.
            return n < 0 ? errno : ENOSPC;
        }
        written += static_cast<std::size_t>(n);
    }
    return 0;
}

int writeOutcome(const RunOutcome& outcome, int outputFd, int errorFd) {
    int error = writeAll(outputFd, outcome.standardOutput);
    // A file on some file systems (NFS, a quota) reports a failed write only when closed.
    if (error == 0 && !outcome.standardOutput.empty() && ::close(outputFd) != 0 && errno != EINTR) {
        error = errno;
    }
    if (error != 0) {
        writeAll(errorFd, "无法写入标准输出：" + std::string(std::strerror(error)));
        return 1;
    }
    writeAll(errorFd, outcome.standardError);
    return outcome.exitStatus;
}

void holdClosedStandardDescriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
            // open() takes the lowest free number, which is this one: the lower ones are open.
            const int held = ::open("/dev/null", O_RDONLY);
            if (held != fd && held >= 0) {
                ::close(held);
            }
        }
    }
}

} // namespace modaro::vision
