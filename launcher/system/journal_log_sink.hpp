#pragma once

#include "launcher/app/startup_log.hpp"

namespace modaro::launcher {

// Writes to the systemd journal with the launcher's subsystem and category; where
// no journal runs (containers, CI), the same lines go to stderr.
class JournalLogSink final : public LogSink {
public:
    JournalLogSink();
    void write(LogLevel level, const std::string& message) override;

private:
    bool journal_;
};

} // namespace modaro::launcher
