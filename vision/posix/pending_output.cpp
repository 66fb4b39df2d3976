#include "vision/posix/pending_output.hpp"

#include "vision/output.hpp"
#include "vision/output_path.hpp"

#include <array>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace modaro::vision {

namespace {

namespace fs = std::filesystem;

// The signals that end a run from outside (kill, Ctrl-C, a closed terminal).
constexpr std::array endingSignals{SIGTERM, SIGINT, SIGHUP};

// What the signal handler removes. A handler can reach nothing but process-wide state, so
// the pending file's name lives here, written before the file exists and cleared only once
// the file is gone or renamed: a signal at any moment finds either no file or its name.
char pendingName[PATH_MAX];
volatile std::sig_atomic_t pendingNameSet = 0;
struct sigaction previousActions[endingSignals.size()];

extern "C" void removePendingAndEnd(int signal) {
    if (pendingNameSet) {
        ::unlink(pendingName);
    }
    // SA_RESETHAND put the default action back; the signal, blocked while this runs, ends
    // the process as it would have without the handler.
    ::raise(signal);
}

void installSignalCleanup() {
    struct sigaction action {};
    action.sa_handler = removePendingAndEnd;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    for (std::size_t i = 0; i < endingSignals.size(); ++i) {
        ::sigaction(endingSignals[i], nullptr, &previousActions[i]);
        // A signal the caller ignores (nohup) stays ignored.
        if (previousActions[i].sa_handler != SIG_IGN) {
            ::sigaction(endingSignals[i], &action, nullptr);
        }
    }
}

void restoreSignals() {
    for (std::size_t i = 0; i < endingSignals.size(); ++i) {
        ::sigaction(endingSignals[i], &previousActions[i], nullptr);
    }
}

OutputKind kindOf(const struct stat& status) {
    if (S_ISREG(status.st_mode)) {
        return OutputKind::regularFile;
    }
    if (S_ISLNK(status.st_mode)) {
        return OutputKind::symbolicLink;
    }
    if (S_ISDIR(status.st_mode)) {
        return OutputKind::folder;
    }
    return OutputKind::otherFile;
}

// What the output path names now; errno is set when it cannot be told.
std::optional<OutputPathFacts> factsOf(const fs::path& output, bool inputKnown,
                                       std::uint64_t inputDevice, std::uint64_t inputInode) {
    struct stat status {};
    if (::lstat(output.c_str(), &status) != 0) {
        if (errno == ENOENT) {
            return OutputPathFacts{OutputKind::missing, false};
        }
        return std::nullopt;
    }
    return OutputPathFacts{kindOf(status), inputKnown && status.st_dev == inputDevice &&
                                               status.st_ino == inputInode};
}

} // namespace

std::variant<std::unique_ptr<PendingOutput>, std::string>
PendingOutput::create(const fs::path& output, const fs::path& input) {
    if (output.empty() || !output.has_filename()) {
        return outputFailure(output.string(), std::strerror(EISDIR));
    }
    // The photo as the command will read it: through its links.
    struct stat photo {};
    const bool inputKnown = ::stat(input.c_str(), &photo) == 0;
    const auto facts = factsOf(output, inputKnown, photo.st_dev, photo.st_ino);
    if (!facts) {
        return outputFailure(output.string(), std::strerror(errno));
    }
    if (auto problem = outputPathProblem(*facts)) {
        return outputFailure(output.string(), *problem);
    }
    if (pendingNameSet) {
        return outputFailure(output.string(), "另一个输出文件还在写入");
    }
    const auto folder = output.has_parent_path() ? output.parent_path() : fs::path(".");
    const auto name = (folder / ("." + output.filename().string() + ".XXXXXX")).string();
    if (name.size() >= sizeof pendingName) {
        return outputFailure(output.string(), std::strerror(ENAMETOOLONG));
    }
    // The name is in place, and the handler armed, before the file can exist.
    std::memcpy(pendingName, name.c_str(), name.size() + 1);
    pendingNameSet = 1;
    installSignalCleanup();
    const int descriptor = ::mkostemp(pendingName, O_CLOEXEC);
    if (descriptor < 0) {
        const int error = errno;
        pendingNameSet = 0;
        restoreSignals();
        return outputFailure(output.string(), std::strerror(error));
    }
    // mkstemp makes the file private; the cut-out gets the usual permissions.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(descriptor, 0666 & ~mask);
    return std::unique_ptr<PendingOutput>(
        new PendingOutput(output, descriptor, photo.st_dev, photo.st_ino, inputKnown));
}

PendingOutput::PendingOutput(fs::path output, int descriptor, std::uint64_t inputDevice,
                             std::uint64_t inputInode, bool inputKnown)
    : output_(std::move(output)), descriptor_(descriptor), inputDevice_(inputDevice),
      inputInode_(inputInode), inputKnown_(inputKnown) {}

PendingOutput::~PendingOutput() {
    if (descriptor_ >= 0) {
        ::close(descriptor_);
    }
    if (!committed_) {
        ::unlink(pendingName);
    }
    pendingNameSet = 0;
    restoreSignals();
}

std::string PendingOutput::failure(const std::string& reason) const {
    return outputFailure(output_.string(), reason);
}

std::optional<std::string> PendingOutput::commit(std::span<const std::uint8_t> bytes) {
    if (const int error =
            writeAll(descriptor_,
                     std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()))) {
        return failure(std::strerror(error));
    }
    // The file system may report a full disk or an I/O error only when the data is flushed.
    if (::fsync(descriptor_) != 0) {
        return failure(std::strerror(errno));
    }
    const int descriptor = descriptor_;
    descriptor_ = -1;
    if (::close(descriptor) != 0 && errno != EINTR) {
        return failure(std::strerror(errno));
    }
    // The path may have changed during the work.
    const auto facts = factsOf(output_, inputKnown_, inputDevice_, inputInode_);
    if (!facts) {
        return failure(std::strerror(errno));
    }
    if (auto problem = outputPathProblem(*facts)) {
        return failure(*problem);
    }
    if (::rename(pendingName, output_.c_str()) != 0) {
        return failure(std::strerror(errno));
    }
    committed_ = true;
    return std::nullopt;
}

} // namespace modaro::vision
