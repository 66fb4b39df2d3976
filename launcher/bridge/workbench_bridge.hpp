#pragma once

#include "launcher/app/appearance.hpp"
#include "launcher/bridge/import_pickers.hpp"
#include "launcher/bridge/message_router.hpp"
#include "launcher/bridge/project_folder_chooser.hpp"
#include "launcher/cards/camera_cards.hpp"

#include <functional>

namespace modaro::launcher {

// The native side of the page's messages: preferences go to the appearance; the
// camera card setting and readiness to the camera cards; the pickers and the
// folder chooser to theirs. Sharing is an entry point of a feature still to come.
class WorkbenchBridge final : public BridgeEntryPoints {
public:
    WorkbenchBridge(Appearance& appearance, CameraCards& cards, ImportPickers& pickers,
                    ProjectFolderChooser& folders)
        : appearance_(appearance), cards_(cards), pickers_(pickers), folders_(folders) {}

    void preferencesChanged(Theme theme, bool english) override;
    void pickImportItems(const nlohmann::json& body, bool folders) override;
    void showNextCameraCard() override;
    void showProjectSharing(const nlohmann::json& body) override;
    void chooseProjectFolder(const std::string& purpose, const std::optional<std::string>& initial,
                             Reply reply) override;
    void setCardImportEnabled(bool enabled) override;
    bool cardImportEnabled() const override;
    std::string localized(const std::string& chinese, const std::string& english) const override;
    // The sharing picker that takes the page's share requests.
    void routeProjectSharing(std::function<void(const nlohmann::json&)> show) {
        showProjectSharing_ = std::move(show);
    }

private:
    std::function<void(const nlohmann::json&)> showProjectSharing_;
    Appearance& appearance_;
    CameraCards& cards_;
    ImportPickers& pickers_;
    ProjectFolderChooser& folders_;
};

} // namespace modaro::launcher
