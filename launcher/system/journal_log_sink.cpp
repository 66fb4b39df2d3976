/*
 * Sends each startup log line to the systemd journal with a priority matching its level and fixed
 * identifier, subsystem and category fields. The line goes to stderr with the same tags when the
 * journal socket was not writable at construction or when the send fails.
 */
#include "launcher/system/journal_log_sink.hpp"

#include <cstdio>
#include <syslog.h>
#include <systemd/sd-journal.h>
#include <unistd.h>

namespace modaro::launcher {
namespace {

int priorityOf(LogLevel level) {
    switch (level) {
    case LogLevel::notice:
        return LOG_NOTICE;
    case LogLevel::info:
        return LOG_INFO;
    case LogLevel::error:
        return LOG_ERR;
    }
    // Reached only by a value outside the three levels, which is then logged as notice.
    return LOG_NOTICE;
}

const char* levelName(LogLevel level) {
    switch (level) {
    case LogLevel::notice:
        return "notice";
    case LogLevel::info:
        return "info";
    case LogLevel::error:
        return "error";
    }
    return "notice";
}

} // namespace

// sd_journal_send reports success even when no journal listens, so look for its socket.
JournalLogSink::JournalLogSink() : journal_(access("/run/systemd/journal/socket", W_OK) == 0) {}

void JournalLogSink::write(LogLevel level, const std::string& message) {
    if (journal_ &&
        sd_journal_send("MESSAGE=%s", message.c_str(), "PRIORITY=%i", priorityOf(level),
                        "SYSLOG_IDENTIFIER=ModaroLauncher", "MODARO_SUBSYSTEM=com.nimbra.Modaro",
                        "CATEGORY=startup", nullptr) == 0) {
        // sd_journal_send returns 0 on success; a negative result falls through to the stderr line
        // below.
        return;
    }
    std::fprintf(stderr, "ModaroLauncher[com.nimbra.Modaro:startup] %s: %s\n", levelName(level),
                 message.c_str());
    std::fflush(stderr);
}

} // namespace modaro::launcher
