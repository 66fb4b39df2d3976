#include "print/run_outcome.hpp"

namespace modaro::print {

RunOutcome runOutcome(const DialogOutcome& dialog, const std::optional<std::string>& invalidPhoto) {
    if (dialog.rejectedPaper) {
        return {1, std::nullopt, Message{MessageId::paperRejected, {}}, false};
    }
    if (invalidPhoto) {
        return {1, std::nullopt, Message{MessageId::undecodablePhoto, *invalidPhoto}, false};
    }
    if (dialog.applied && !dialog.previewed && !dialog.savedToFile) {
        return {0, "submitted", std::nullopt, true};
    }
    return {2, "cancelled", std::nullopt, false};
}

} // namespace modaro::print
