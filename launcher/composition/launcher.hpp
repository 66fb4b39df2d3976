#pragma once

#include "launcher/app/appearance.hpp"
#include "launcher/app/navigation_policy.hpp"
#include "launcher/app/startup.hpp"
#include "launcher/app/window_closing.hpp"
#include "launcher/bridge/menu_commands.hpp"
#include "launcher/bridge/message_router.hpp"
#include "launcher/bridge/workbench_bridge.hpp"
#include "launcher/cards/camera_cards.hpp"

#include <functional>
#include <string>
#include <vector>

namespace modaro::launcher {

// The core objects the desktop shell reports to and reads from, each handed to the
// shell part that needs it. They are handed over while the Launcher is being made,
// before they are built themselves: the shell keeps the references and must not use
// them until the Launcher is complete (its constructors only store them).
struct ShellFeatures {
    const LaunchContext& context;
    // The workbench page's address and the edition this build expects there.
    std::string workbench;
    std::string edition;
    const SystemAppearance& systemAppearance;
    Appearance& appearance;
    MessageRouter& router;
    MenuCommands& menuCommands;
    WindowClosing& closing;
    PreviewRegistry& previews;
    DownloadDirectories& downloads;
};

// What the features drive on the desktop, as the shell made with them implements it.
struct ShellPorts {
    StartupShell& windows;
    AppearanceShell& appearance;
    // Camera cards and the page's pickers.
    WorkbenchPage& page;
    ImportDialogs& dialogs;
    // Closing the workbench window and quitting.
    ClosingShell& closing;
    // The menu bar's commands and the sharing picker.
    MenuShell& menus;
};

// The application's one object, and the one place its features are wired together:
// it owns each feature (start-up, appearance, camera cards, the bridge, closing,
// previews and downloads), hands each the ports and the other features it works
// with, has the desktop shell made with the features the shell reports to, and turns
// the application's events into their calls. It decides nothing itself and hands out
// none of its features. Everything runs on the main thread.
class Launcher {
public:
    struct Ports {
        StartupServices startup;
        SystemAppearance& appearance;
        PreferenceStore& preferences;
        VolumeSource& volumes;
        // Makes the desktop shell; called once, from the Launcher's constructor.
        std::function<ShellPorts(const ShellFeatures&)> makeShell;
    };

    Launcher(Ports ports, LaunchContext context, Theme theme, bool english);
    Launcher(const Launcher&) = delete;
    Launcher& operator=(const Launcher&) = delete;

    // Application events.
    void applicationDidFinishLaunching();
    void openUrls(const std::vector<std::string>& urls) { startup_.openUrls(urls); }
    void reopen() { startup_.start(); }

private:
    Localizer localizer() const;

    SystemAppearance& systemAppearance_;
    MainLoop& loop_;
    LaunchContext context_;
    // Made first, with references to the features below.
    ShellPorts shell_;
    Appearance appearance_;
    CameraCards cards_;
    ImportPickers pickers_;
    ProjectFolderChooser folders_;
    MenuCommands menus_;
    WorkbenchBridge bridge_;
    StartupSequence startup_;
    MessageRouter router_;
    PreviewRegistry previews_;
    WindowClosing closing_;
    DownloadDirectories downloads_;
};

} // namespace modaro::launcher
