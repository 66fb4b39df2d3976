#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace modaro::launcher {

enum class LogLevel { notice, info, error };

struct LogArgument {
    std::string text;
    bool isPrivate = false;
};

// Fills the "%{public}s", "%{public}d" and "%{private}s" placeholders in order.
// Private arguments read "<private>" unless the user enabled private data.
std::string renderLogMessage(std::string_view format, const std::vector<LogArgument>& arguments,
                             bool showPrivate);

// Where rendered lines go (the journal, or stderr where there is none).
class LogSink {
public:
    virtual ~LogSink() = default;
    virtual void write(LogLevel level, const std::string& message) = 0;
};

// The launcher's start-up log: these five messages are all it ever writes.
class StartupLog {
public:
    StartupLog(LogSink& sink, bool showPrivate) : sink_(sink), showPrivate_(showPrivate) {}

    void launchServicesStarted(const std::string& releaseVersion, const std::string& buildVersion);
    void serviceProcessStarted();
    void serviceExited(int status);
    void serviceCouldNotStart(const std::string& errorDescription);
    void serviceReady();

private:
    void emit(LogLevel level, std::string_view format, const std::vector<LogArgument>& arguments);
    LogSink& sink_;
    bool showPrivate_;
};

} // namespace modaro::launcher
