#pragma once

#include "print/messages.hpp"

#include <optional>
#include <string>

namespace modaro::print {

// How the print dialog ended.
struct DialogOutcome {
    bool applied = false;       // confirmed, and the pages were produced
    bool previewed = false;     // the preview button was used
    bool savedToFile = false;   // the "file" printer was chosen
    bool rejectedPaper = false; // the confirmed paper did not fit an actual-size job
    // The dialog's operation reported an error (a file that could not be written, a
    // backend that refused the job), with its own description.
    bool failed = false;
    std::string failure;
    // The preview button was used, but no program can show the preview.
    bool previewUnavailable = false;
};

// What the run reports: an error message (status 1), or "submitted" (0) / "cancelled" (2).
struct RunOutcome {
    int exitStatus = 0;
    std::optional<std::string> standardOutput;
    std::optional<Message> error;
    bool rememberPrinter = false;
    bool operator==(const RunOutcome&) const = default;
};

// The rejected paper comes first, then a failed operation, then a photo that could not be
// decoded (even when the job was sent), then a preview that could not be shown, then
// whether the job went to a printer.
RunOutcome runOutcome(const DialogOutcome& dialog, const std::optional<std::string>& invalidPhoto);

} // namespace modaro::print
