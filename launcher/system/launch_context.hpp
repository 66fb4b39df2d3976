#pragma once

#include "launcher/app/service_launch.hpp"

namespace modaro::launcher {

// Where the launcher looks for things on this machine: the running program's bundle
// and its description, the XDG folders and this process's environment.
LaunchContext gatherLaunchContext();

// MODARO_LOG_PRIVATE=1 shows the log's private arguments in clear.
bool privateLoggingEnabled();

} // namespace modaro::launcher
