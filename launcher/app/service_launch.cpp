/*
 * Works out where the workbench service lives and how it is started. appFolder chooses the folder
 * holding app.py and the runtime, serviceCommand builds the executable, arguments, working folder
 * and environment from the launch context, and openServiceLog yields the descriptor the child's
 * output goes to.
 */
#include "launcher/app/service_launch.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <system_error>

namespace modaro::launcher {

namespace fs = std::filesystem;

fs::path appFolder(const std::optional<fs::path>& resourcesFolder, const fs::path& bundleFolder) {
    if (resourcesFolder) {
        fs::path candidate = *resourcesFolder / "ModaroWorkbench";
        std::error_code error;
        // With the error_code overload, a filesystem error counts as app.py being absent, and the
        // bundle's parent is used instead of an exception being thrown.
        if (fs::exists(candidate / "app.py", error)) {
            return candidate;
        }
    }
    return bundleFolder.parent_path();
}

fs::path serviceLogsFolder(const fs::path& stateHome) {
    return stateHome / "Modaro" / "Logs";
}

fs::path serviceConfigFolder(const fs::path& dataHome) {
    return dataHome / "Nimbra" / "Modaro";
}

ServiceCommand serviceCommand(const LaunchContext& context) {
    fs::path folder = appFolder(context.resourcesFolder, context.bundleFolder);
    // The launcher's whole environment is passed on, and these four entries overwrite any
    // variables of the same names.
    Environment environment = context.environment;
    environment["PYTHONDONTWRITEBYTECODE"] = "1";
    environment["MODARO_CONFIG_DIR"] = serviceConfigFolder(context.dataHome).string();
    environment["MODARO_RELEASE_VERSION"] = context.releaseVersion;
    environment["MODARO_RELEASE_BUILD"] = context.buildVersion;
    // The interpreter comes from the runtime folder for the built architecture, and app.py is
    // given as a full path inside the same folder that serves as the working folder.
    return ServiceCommand{
        folder / "runtime" / serviceArchitecture / "bin" / "python3",
        {"-B", "-u", (folder / "app.py").string(), "--port", servicePortArgument},
        folder,
        std::move(environment),
    };
}

std::variant<UniqueFd, std::string> openServiceLog(const fs::path& logsFolder) {
    std::error_code error;
    // An existing folder is not an error here, so only a real failure to create it stops the open.
    fs::create_directories(logsFolder, error);
    if (error) {
        return "Could not create the logs folder " + logsFolder.string() + ": " + error.message();
    }
    fs::path file = logsFolder / serviceLogName;
    // O_CLOEXEC closes this descriptor in any program this process executes; mode 0644 applies
    // only when the file is newly created.
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) {
        return "Could not open the service log " + file.string() + ": " + std::strerror(errno);
    }
    return UniqueFd(fd);
}

} // namespace modaro::launcher
