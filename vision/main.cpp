#include "vision/command_line.hpp"
#include "vision/commands.hpp"
#include "vision/huge_pages.hpp"

#include <csignal>
#include <cstdlib>
#include <unistd.h>

namespace {

// Starts the program again with glibc's huge pages on when the command gains from them;
// returns (and goes on without them) when that is not wanted or not possible.
void restartWithHugePages(const std::vector<std::string>& arguments, char** argv) {
    const auto command = modaro::vision::parseCommandLine(arguments);
    const auto* parsed = std::get_if<modaro::vision::Command>(&command);
    if (!parsed || !modaro::vision::wantsHugePages(parsed->word)) {
        return;
    }
    const char* current = std::getenv("GLIBC_TUNABLES");
    const auto tunables = modaro::vision::tunablesWithHugePages(current);
    if (!tunables) {
        return;
    }
    const std::string previous = current ? current : "";
    setenv("GLIBC_TUNABLES", tunables->c_str(), 1);
    execv("/proc/self/exe", argv);
    if (current) {
        setenv("GLIBC_TUNABLES", previous.c_str(), 1);
    } else {
        unsetenv("GLIBC_TUNABLES");
    }
}

} // namespace

int main(int argc, char** argv) {
    modaro::vision::holdClosedStandardDescriptors();
    // The bundled ONNX Runtime keeps a telemetry queue under ~/.cache and debug logs in
    // $TMPDIR unless this is set before its first environment exists; a run writes
    // nothing but its output.
    setenv("ORT_DISABLE_TELEMETRY", "1", 1);
    // Past a file-size limit a write must fail with an error the command reports and
    // cleans up after, not end the process with its temporary file left behind.
    std::signal(SIGXFSZ, SIG_IGN);
    const std::vector<std::string> arguments(argv, argv + argc);
    restartWithHugePages(arguments, argv);
    const auto outcome = modaro::vision::run(arguments);
    return modaro::vision::writeOutcome(outcome, STDOUT_FILENO, STDERR_FILENO);
}
