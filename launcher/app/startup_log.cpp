/*
 * Formats the startup messages and writes them out. renderLogMessage fills a format's placeholders
 * in order with the arguments and hides the private ones unless showPrivate is set. Each
 * StartupLog method supplies a fixed format, its arguments and a level, and emit passes the
 * rendered text to the sink.
 */
#include "launcher/app/startup_log.hpp"

#include <array>

namespace modaro::launcher {

std::string renderLogMessage(std::string_view format, const std::vector<LogArgument>& arguments,
                             bool showPrivate) {
    // Only these three spellings count as placeholders; s and d are not checked against the
    // argument, and each takes the next argument's text as it is.
    static constexpr std::array<std::string_view, 3> placeholders{"%{public}s", "%{public}d",
                                                                  "%{private}s"};
    std::string out;
    std::size_t next = 0;
    std::size_t i = 0;
    while (i < format.size()) {
        bool replaced = false;
        for (auto placeholder : placeholders) {
            // substr clips at the end of the format, so a placeholder cut short at the end does
            // not match and is copied as plain text.
            if (format.substr(i, placeholder.size()) == placeholder) {
                // A placeholder with no argument left renders nothing, and extra arguments are
                // ignored: "a %{public}s b" with no arguments gives "a  b".
                if (next < arguments.size()) {
                    const auto& argument = arguments[next++];
                    // A private argument shows as "<private>" unless private text is shown, so
                    // "x%{private}s" with "secret" gives "x<private>".
                    out += argument.isPrivate && !showPrivate ? "<private>" : argument.text;
                }
                i += placeholder.size();
                replaced = true;
                break;
            }
        }
        if (!replaced) {
            out += format[i++];
        }
    }
    return out;
}

void StartupLog::emit(LogLevel level, std::string_view format,
                      const std::vector<LogArgument>& arguments) {
    sink_.write(level, renderLogMessage(format, arguments, showPrivate_));
}

void StartupLog::launchServicesStarted(const std::string& releaseVersion,
                                       const std::string& buildVersion) {
    emit(LogLevel::notice, "LaunchServices started version %{public}s build %{public}s",
         {{releaseVersion}, {buildVersion}});
}

void StartupLog::serviceProcessStarted() {
    emit(LogLevel::notice, "Local service process started", {});
}

void StartupLog::serviceExited(int status) {
    emit(LogLevel::info, "Local service exited with status %{public}d", {{std::to_string(status)}});
}

void StartupLog::serviceCouldNotStart(const std::string& errorDescription) {
    // The error description may hold paths, so it is marked private and appears only when private
    // text is shown.
    emit(LogLevel::error, "Local service could not start: %{private}s",
         {{errorDescription, /*isPrivate=*/true}});
}

void StartupLog::serviceReady() {
    emit(LogLevel::notice, "Local service is ready; opening the workbench window", {});
}

} // namespace modaro::launcher
