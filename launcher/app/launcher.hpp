#pragma once

#include "launcher/app/health.hpp"
#include "launcher/app/ports.hpp"
#include "launcher/app/service_launch.hpp"
#include "launcher/app/startup_log.hpp"
#include "launcher/app/theme.hpp"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace modaro::launcher {

// The application's one object: owns the start-up state and decides every step of
// launching, probing and starting the workbench. Everything runs on the main thread.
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

    // A project as the recent-projects endpoint lists it.
    struct RecentProject {
        std::string id;
        std::string name;
        bool operator==(const RecentProject&) const = default;
    };
    struct ProjectList {
        std::vector<RecentProject> projects;
    };

    struct Ports {
        StartupShell& shell;
        HealthProbe& probe;
        ServiceSpawner& spawner;
        MainLoop& loop;
        StartupLog& log;
    };

    Launcher(Ports ports, LaunchContext context, Theme theme, bool english);

    // Application events.
    void applicationDidFinishLaunching();
    void openUrls(const std::vector<std::string>& urls);
    void reopen();

    // The start-up sequence.
    void start();
    void checkHealth(std::function<void(WorkbenchHealth)> completion);
    void waitForServer(double deadline);
    void finish();
    void showFailure(bool differentBuild);
    // Starts the service; returns an error description when it could not be started.
    std::optional<std::string> launchServer();

    // Derived values.
    std::string title() const;
    bool darkTitlebar() const;
    std::string localized(const std::string& chinese, const std::string& english) const;

    // State, readable for the shell and tests.
    bool receivedURL() const { return receivedURL_; }
    bool opening() const { return opening_; }
    bool english() const { return english_; }
    Theme theme() const { return theme_; }
    const std::string& edition() const { return edition_; }
    const std::string& workbench() const { return workbench_; }
    bool hasServer() const { return server_ != nullptr; }
    const std::string& teamWebsite() const { return teamWebsite_; }
    const std::string& downloadWebsite() const { return downloadWebsite_; }

private:
    // Finishes or fails the start for the outcomes that end probing; false for
    // "unavailable", which the caller handles its own way.
    bool concludeStart(WorkbenchHealth health);

    Ports ports_;
    LaunchContext context_;
    // The windows, panels and menus themselves live in the shell, which owns them;
    // here is the state the behaviour decides on, in the order the app declares it.
    std::string teamWebsite_;
    std::string downloadWebsite_;
    bool receivedURL_ = false;
    bool opening_ = false;
    std::string workbench_;
    std::string edition_ = defaultEdition;
    bool preparingWindowClose_ = false;
    std::vector<std::string> pendingCards_;
    bool cardDialogOpen_ = false;
    Theme theme_;
    bool english_;
    bool workbenchPreferencesReady_ = false;
    std::unique_ptr<ChildProcess> server_;
    std::map<std::string, std::string> downloadDirectories_;
};

} // namespace modaro::launcher
