#pragma once

#include "launcher/app/appearance.hpp"
#include "launcher/bridge/card_import_preference.hpp"
#include "launcher/bridge/message_router.hpp"

#include <functional>

namespace modaro::launcher {

// The native side of the page's messages: preferences go to the appearance, the
// camera card setting to its preference. The import pickers, card offers, sharing
// and the project folder chooser are entry points of features still to come.
class WorkbenchBridge final : public BridgeEntryPoints {
public:
    WorkbenchBridge(Appearance& appearance, PreferenceStore& store)
        : appearance_(appearance), cardImport_(store) {}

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
    CardImportPreference cardImport_;
};

} // namespace modaro::launcher
