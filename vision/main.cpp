#include "vision/commands.hpp"

#include <unistd.h>

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv, argv + argc);
    const auto outcome = modaro::vision::run(arguments);
    modaro::vision::writeOutcome(outcome, STDOUT_FILENO, STDERR_FILENO);
    return outcome.exitStatus;
}
