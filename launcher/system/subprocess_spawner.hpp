#pragma once

#include "launcher/app/ports.hpp"

namespace modaro::launcher {

// Starts the service with GSubprocess: its own working folder and environment,
// standard input from /dev/null, standard output and error into the given log.
class SubprocessSpawner final : public ServiceSpawner {
public:
    std::variant<std::unique_ptr<ChildProcess>, std::string>
    spawn(const ServiceCommand& command, int outputFd, std::function<void(int)> onExit) override;
};

} // namespace modaro::launcher
