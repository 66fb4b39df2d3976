/*
 * Maps how the dialog ended, plus an optional undecodable photo name, to an exit status, an output
 * word, an error and whether to remember the printer. Conditions are tested in a fixed priority
 * order.
 */
#include "print/run_outcome.hpp"

namespace modaro::print {

RunOutcome runOutcome(const DialogOutcome& dialog, const std::optional<std::string>& invalidPhoto) {
    if (dialog.rejectedPaper) {
        return {1, std::nullopt, Message{MessageId::paperRejected, {}}, false};
    }
    if (dialog.failed) {
        return {1, std::nullopt, Message{MessageId::printFailed, dialog.failure}, false};
    }
    if (invalidPhoto) {
        return {1, std::nullopt, Message{MessageId::undecodablePhoto, *invalidPhoto}, false};
    }
    if (dialog.previewUnavailable) {
        return {1, std::nullopt, Message{MessageId::noPreviewer, {}}, false};
    }
    // Previewing or saving to a file reports "cancelled" even when applied is set.
    if (dialog.applied && !dialog.previewed && !dialog.savedToFile) {
        return {0, "submitted", std::nullopt, true};
    }
    return {2, "cancelled", std::nullopt, false};
}

} // namespace modaro::print
