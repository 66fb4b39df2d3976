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

// The application's one object. It owns the state every feature decides on, each
// piece in the unit of its concern (the start-up sequence in StartupSequence), and
// turns the application's events into their calls. Everything runs on the main thread.
class Launcher {
public:
    static constexpr const char* themeKey = "WorkbenchAppearancePreference";
    static constexpr const char* languageKey = "WorkbenchLanguagePreference";
    static constexpr const char* preferencesMessage = "modaroPreferencesChanged";
    static constexpr const char* shareProjectMessage = "modaroShareProject";
    static constexpr const char* cardReadyMessage = "modaroCardReady";
    static constexpr const char* cameraCardPreferenceMessage = "modaroCameraCardPreference";
    static constexpr const char* pickImportFoldersMessage = "modaroPickImportFolders";
    static constexpr const char* pickImportPhotosMessage = "modaroPickImportPhotos";
    static constexpr const char* chooseProjectFolderMessage = "modaroChooseProjectFolder";
    static constexpr const char* cardImportKey = "ShowCameraCardImport";
    static constexpr double launchPauseSeconds = 0.45;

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
    void openUrls(const std::vector<std::string>& urls);
    void reopen();

    // Begins a start or brings the workbench window forward.
    void start() { startup_.start(); }
    StartupSequence& startup() { return startup_; }

    // Derived values.
    std::string title() const;
    bool darkTitlebar() const;
    std::string localized(const std::string& chinese, const std::string& english) const;

    // State, readable for the shell and tests.
    bool receivedURL() const { return receivedURL_; }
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
    const std::string& edition() const { return edition_; }
    const std::string& workbench() const { return workbench_; }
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
    bool receivedURL_ = false;
    std::string workbench_;
    std::string edition_ = defaultEdition;
    Appearance appearance_;
    CameraCards cards_;
    ImportPickers pickers_;
    ProjectFolderChooser folders_;
    WorkbenchBridge bridge_;
    MessageRouter router_;
    WindowClosing closing_;
    PreviewRegistry previews_;
    DownloadDirectories downloads_;
    // Declared last: it reads the values above through this object.
    StartupSequence startup_;
};

} // namespace modaro::launcher
