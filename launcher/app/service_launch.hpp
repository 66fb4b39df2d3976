#pragma once

#include "common/unique_fd.hpp"

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace modaro::launcher {

using Environment = std::map<std::string, std::string>;

// Where the launcher looks for things on this machine; gathered once by the shell.
struct LaunchContext {
    std::optional<std::filesystem::path> resourcesFolder; // the bundle's resources, if any
    std::filesystem::path bundleFolder;
    std::filesystem::path stateHome; // $XDG_STATE_HOME
    std::filesystem::path dataHome;  // $XDG_DATA_HOME
    Environment environment;         // the launcher's own environment
    std::string releaseVersion;
    std::string buildVersion;
    // The maker's website and download page, from the bundle description.
    std::string teamWebsite = "https://www.nimbra.com/modaro/";
    std::string downloadWebsite = "https://www.nimbra.com/modaro/download/";
};

// The processor architecture this launcher was built for; names the service's
// runtime folder, so it is fixed at build time rather than detected.
#if defined(__x86_64__)
inline constexpr const char* serviceArchitecture = "x86_64";
#elif defined(__aarch64__)
inline constexpr const char* serviceArchitecture = "arm64";
#else
#error "Unknown processor architecture for the workbench service runtime"
#endif

inline constexpr const char* servicePortArgument = "9786";
inline constexpr const char* serviceLogName = "Modaro.log";

// The folder holding the service's app.py and runtime: the bundled "ModaroWorkbench"
// when it has app.py, otherwise the folder that contains the bundle.
std::filesystem::path appFolder(const std::optional<std::filesystem::path>& resourcesFolder,
                                const std::filesystem::path& bundleFolder);

std::filesystem::path serviceLogsFolder(const std::filesystem::path& stateHome);
std::filesystem::path serviceConfigFolder(const std::filesystem::path& dataHome);

struct ServiceCommand {
    std::filesystem::path executable;
    std::vector<std::string> arguments; // without the executable itself
    std::filesystem::path workingFolder;
    Environment environment;
    bool operator==(const ServiceCommand&) const = default;
};

ServiceCommand serviceCommand(const LaunchContext& context);

// Creates the logs folder and opens the service log for appending. Append mode
// matters: a service left running by an earlier start may still write to the same
// file, and a plain write position at the end would let the new child overwrite
// its lines. Returns the descriptor or an error description.
std::variant<UniqueFd, std::string> openServiceLog(const std::filesystem::path& logsFolder);

} // namespace modaro::launcher
