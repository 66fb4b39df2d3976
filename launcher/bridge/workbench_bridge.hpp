#pragma once

#include "launcher/app/appearance.hpp"
#include "launcher/bridge/import_pickers.hpp"
#include "launcher/bridge/message_router.hpp"
#include "launcher/bridge/project_folder_chooser.hpp"
#include "launcher/bridge/project_sharing.hpp"
#include "launcher/cards/camera_cards.hpp"

#include <functional>

namespace modaro::launcher {

// The native side of the page's messages: preferences go to the appearance; the
// camera card setting and readiness to the camera cards; the pickers and the
// folder chooser to theirs; share requests to the menu commands, which show the
// sharing picker.
class WorkbenchBridge final : public BridgeEntryPoints {
public:
    WorkbenchBridge(Appearance& appearance, CameraCards& cards, ImportPickers& pickers,
                    ProjectFolderChooser& folders, ShareRequests& sharing)
        : appearance_(appearance), cards_(cards), pickers_(pickers), folders_(folders),
          sharing_(sharing) {}

    void preferencesChanged(Theme theme, bool english) override;
    void pickImportItems(const nlohmann::json& body, bool folders) override;
    void showNextCameraCard() override;
    void showProjectSharing(const nlohmann::json& body) override;
    void chooseProjectFolder(const std::string& purpose, const std::optional<std::string>& initial,
                             Reply reply) override;
    void setCardImportEnabled(bool enabled) override;
    bool cardImportEnabled() const override;
    std::string localized(const std::string& chinese, const std::string& english) const override;

private:
    Appearance& appearance_;
    CameraCards& cards_;
    ImportPickers& pickers_;
    ProjectFolderChooser& folders_;
    ShareRequests& sharing_;
};

} // namespace modaro::launcher
