#include "launcher/bridge/workbench_bridge.hpp"

namespace modaro::launcher {

void WorkbenchBridge::preferencesChanged(Theme theme, bool english) {
    appearance_.pagePreferencesReported(theme, english);
}

void WorkbenchBridge::pickImportItems(const nlohmann::json&, bool) {
    // The import pickers are not built yet; the request is accepted and nothing opens.
}

void WorkbenchBridge::showNextCameraCard() {
    // The camera card queue is not built yet: there is no card to offer.
}

void WorkbenchBridge::showProjectSharing(const nlohmann::json& body) {
    if (showProjectSharing_) {
        showProjectSharing_(body);
    }
}

void WorkbenchBridge::chooseProjectFolder(const std::string&, const std::optional<std::string>&,
                                          Reply reply) {
    // No folder chooser yet: say so plainly rather than leave the page waiting.
    reply.error(localized("此版本还不能选择项目文件夹。",
                          "Choosing a project folder is not available in this version."));
}

void WorkbenchBridge::setCardImportEnabled(bool enabled) {
    cardImport_.setEnabled(enabled);
}

bool WorkbenchBridge::cardImportEnabled() const {
    return cardImport_.enabled();
}

std::string WorkbenchBridge::localized(const std::string& chinese,
                                       const std::string& english) const {
    return appearance_.localized(chinese, english);
}

} // namespace modaro::launcher
