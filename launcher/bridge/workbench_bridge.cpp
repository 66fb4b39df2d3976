/*
 * Forwards each bridge entry point unchanged to the collaborator that owns it: preferences and
 * localized text to the appearance, the card setting and offers to the camera cards, and the
 * pickers, the folder chooser and sharing to theirs. No method here keeps state of its own.
 */
#include "launcher/bridge/workbench_bridge.hpp"

namespace modaro::launcher {

void WorkbenchBridge::preferencesChanged(Theme theme, bool english) {
    appearance_.pagePreferencesReported(theme, english);
}

void WorkbenchBridge::pickImportItems(const nlohmann::json& body, bool folders) {
    pickers_.pickImportItems(body, folders);
}

void WorkbenchBridge::showNextCameraCard() {
    cards_.showNextCameraCard();
}

void WorkbenchBridge::showProjectSharing(const nlohmann::json& body) {
    sharing_.showProjectSharing(body);
}

void WorkbenchBridge::chooseProjectFolder(const std::string& purpose,
                                          const std::optional<std::string>& initial, Reply reply) {
    // The reply is handed on with std::move, so only the chooser decides when it is answered.
    folders_.chooseProjectFolder(purpose, initial, std::move(reply));
}

void WorkbenchBridge::setCardImportEnabled(bool enabled) {
    cards_.setEnabled(enabled);
}

bool WorkbenchBridge::cardImportEnabled() const {
    return cards_.enabled();
}

std::string WorkbenchBridge::localized(const std::string& chinese,
                                       const std::string& english) const {
    return appearance_.localized(chinese, english);
}

} // namespace modaro::launcher
