#include "vision/commands.hpp"

#include <csignal>
#include <cstdlib>
#include <unistd.h>

int main(int argc, char** argv) {
    // The bundled ONNX Runtime keeps a telemetry queue under ~/.cache and debug logs in
    // $TMPDIR unless this is set before its first environment exists; a run writes
    // nothing but its output.
    setenv("ORT_DISABLE_TELEMETRY", "1", 1);
    // Past a file-size limit a write must fail with an error the command reports and
    // cleans up after, not end the process with its temporary file left behind.
    std::signal(SIGXFSZ, SIG_IGN);
    const std::vector<std::string> arguments(argv, argv + argc);
    const auto outcome = modaro::vision::run(arguments);
    modaro::vision::writeOutcome(outcome, STDOUT_FILENO, STDERR_FILENO);
    return outcome.exitStatus;
}
