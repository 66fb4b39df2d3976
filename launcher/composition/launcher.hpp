#pragma once

#include "launcher/app/appearance.hpp"
#include "launcher/app/navigation_policy.hpp"
#include "launcher/app/ports.hpp"
#include "launcher/app/service_launch.hpp"
#include "launcher/app/startup.hpp"
#include "launcher/app/startup_log.hpp"
#include "launcher/app/theme.hpp"
#include "launcher/app/window_closing.hpp"
#include "launcher/bridge/message_router.hpp"
#include "launcher/bridge/workbench_bridge.hpp"
#include "launcher/cards/camera_cards.hpp"

#include <functional>
#include <string>
#include <vector>

namespace modaro::launcher {

// The application's one object, and the one place its features are wired together:
// it owns each feature (start-up, appearance, camera cards, the bridge, closing,
// previews and downloads), hands each the ports and the other features it works
// with, and turns the application's events into their calls. It decides nothing
// itself. Everything runs on the main thread.
class Launcher {
public:
    struct Ports {
        StartupShell& shell;
        HealthProbe& probe;
        ServiceSpawner& spawner;
        MainLoop& loop;
        StartupLog& log;
        SystemAppearance& appearance;
        PreferenceStore& preferences;
        AppearanceShell& appearanceShell;
        // Camera cards and the page's pickers.
        VolumeSource& volumes;
        WorkbenchPage& page;
        ImportDialogs& dialogs;
        // Closing the workbench window and quitting.
        ClosingShell& closing;
    };

    Launcher(Ports ports, LaunchContext context, Theme theme, bool english);
    Launcher(const Launcher&) = delete;
    Launcher& operator=(const Launcher&) = delete;

    // Application events.
    void applicationDidFinishLaunching();
    void openUrls(const std::vector<std::string>& urls) { startup_.openUrls(urls); }
    void reopen() { startup_.start(); }

    // Begins a start or brings the workbench window forward.
    void start() { startup_.start(); }
    StartupSequence& startup() { return startup_; }

    // Derived values.
    std::string title() const { return appearance_.title(); }
    bool darkTitlebar() const { return appearance_.darkTitlebar(); }
    std::string localized(const std::string& chinese, const std::string& english) const {
        return appearance_.localized(chinese, english);
    }

    // State, readable for the shell and tests.
    bool receivedURL() const { return startup_.receivedURL(); }
    bool opening() const { return startup_.opening(); }
    bool hasServer() const { return startup_.hasServer(); }
    bool english() const { return appearance_.english(); }
    Theme theme() const { return appearance_.theme(); }
    // The page's appearance and language as the native side follows them.
    Appearance& appearance() { return appearance_; }
    // Where the workbench page's messages are checked and handled.
    MessageRouter& messageRouter() { return router_; }
    // The camera card queue and its offers.
    CameraCards& cameraCards() { return cards_; }
    // Window closes and quits, asked of the page first.
    WindowClosing& closing() { return closing_; }
    const std::string& edition() const { return startup_.edition(); }
    const std::string& workbench() const { return startup_.workbench(); }
    const LaunchContext& context() const { return context_; }
    // The maker's website, opened by Creative Direction.
    const std::string& teamWebsite() const { return context_.teamWebsite; }
    // The preview windows the pages opened, and the folders of running downloads.
    PreviewRegistry& previews() { return previews_; }
    DownloadDirectories& downloadDirectories() { return downloads_; }
    // Where the page's share requests go.
    void routeProjectSharing(std::function<void(const nlohmann::json&)> show) {
        bridge_.routeProjectSharing(std::move(show));
    }

private:
    Localizer localizer() const;

    Ports ports_;
    LaunchContext context_;
    Appearance appearance_;
    CameraCards cards_;
    ImportPickers pickers_;
    ProjectFolderChooser folders_;
    WorkbenchBridge bridge_;
    StartupSequence startup_;
    MessageRouter router_;
    WindowClosing closing_;
    PreviewRegistry previews_;
    DownloadDirectories downloads_;
};

} // namespace modaro::launcher
