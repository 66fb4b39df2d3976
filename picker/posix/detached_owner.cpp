#include "picker/posix/detached_owner.hpp"

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace modaro::picker {
namespace {

void detachFromCaller() {
    setsid();
    // The caller may be reading our output to its end: the owner must not hold it open.
    const int devNull = open("/dev/null", O_RDWR);
    if (devNull >= 0) {
        dup2(devNull, STDIN_FILENO);
        dup2(devNull, STDOUT_FILENO);
        dup2(devNull, STDERR_FILENO);
        if (devNull > STDERR_FILENO) {
            close(devNull);
        }
    }
    if (chdir("/") != 0) {
        // Staying in the working folder only keeps it busy; nothing depends on leaving it.
    }
}

bool awaitConfirmation(int report, std::chrono::milliseconds timeout) {
    pollfd pipe{report, POLLIN, 0};
    const int ready = poll(&pipe, 1, int(timeout.count()));
    char answer = 0;
    return ready == 1 && read(report, &answer, 1) == 1 && answer == 'Y';
}

} // namespace

bool startDetachedOwner(const std::function<void(const std::function<bool()>& confirm)>& own,
                        std::chrono::milliseconds timeout) {
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) {
        return false;
    }
    // Fork before any display connection exists: the owner needs its own.
    const pid_t owner = fork();
    if (owner < 0) {
        close(report[0]);
        close(report[1]);
        return false;
    }
    if (owner == 0) {
        close(report[0]);
        detachFromCaller();
        // A reader that goes away mid-transfer must not end the owner.
        std::signal(SIGPIPE, SIG_IGN);
        const int reportFd = report[1];
        own([reportFd] {
            const char confirmed = 'Y';
            const bool sent = write(reportFd, &confirmed, 1) == 1;
            close(reportFd);
            return sent;
        });
        _exit(0);
    }
    close(report[1]);
    const bool confirmed = awaitConfirmation(report[0], timeout);
    close(report[0]);
    if (!confirmed) {
        kill(owner, SIGKILL);
        waitpid(owner, nullptr, 0);
    }
    return confirmed;
}

} // namespace modaro::picker
