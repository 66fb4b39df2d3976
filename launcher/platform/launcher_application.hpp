#pragma once

#include "common/gobject_ptr.hpp"
#include "common/preferences.hpp"
#include "launcher/app/launcher.hpp"
#include "launcher/platform/glib_main_loop.hpp"
#include "launcher/platform/journal_log_sink.hpp"
#include "launcher/platform/soup_health_probe.hpp"
#include "launcher/platform/subprocess_spawner.hpp"

#include <gtk/gtk.h>
#include <memory>
#include <vector>
#include <webkit/webkit.h>

namespace modaro::launcher {

// The GTK application around the Launcher: turns GApplication's startup, activate
// and open into the Launcher's launch, reopen and URL events, and carries out what
// the Launcher decides on real windows.
class LauncherApplication final : public StartupShell {
public:
    static constexpr const char* applicationId = "com.nimbra.Modaro";

    LauncherApplication();
    ~LauncherApplication() override;
    LauncherApplication(const LauncherApplication&) = delete;
    LauncherApplication& operator=(const LauncherApplication&) = delete;

    int run(int argc, char** argv);

    // StartupShell
    bool hasMainWindow() const override { return mainWindow_ != nullptr; }
    void presentMainWindow() override;
    void showStartupWindow(const std::string& title, const std::string& label, bool dark) override;
    void closeStartupWindow() override;
    void openWorkbenchWindow(const std::string& title, bool dark) override;
    void loadWorkbench(const std::string& url) override;
    void activateApplication() override;
    void showStartFailure(const std::string& message, const std::string& informative) override;
    void quit() override;
    bool systemIsDark() const override;

private:
    static void onStartup(GApplication* application, gpointer self);
    static void onActivate(GApplication* application, gpointer self);
    static void onOpen(GApplication* application, GFile** files, int count, const char* hint,
                       gpointer self);
    static void onMainWindowDestroyed(GtkWidget* window, gpointer self);
    static void onMainWindowUnrealize(GtkWidget* window, gpointer self);

    LaunchContext gatherLaunchContext() const;
    WebKitUserContentManager* makeContentManager();
    void restoreFrame(GtkWindow* window);
    void saveFrame(GtkWindow* window);
    void releaseStartupHold();

    GObjectPtr<GtkApplication> application_;
    Preferences preferences_;
    JournalLogSink logSink_;
    StartupLog log_;
    SoupHealthProbe probe_;
    SubprocessSpawner spawner_;
    GlibMainLoop loop_;
    std::unique_ptr<Launcher> launcher_;

    // Owned. The Recent Projects submenu ("最近项目"), edited in place when the list changes.
    GObjectPtr<GMenu> recentProjectsMenu_;
    // Borrowed: the application's window list owns the windows and panels.
    GtkWidget* sharingPicker_ = nullptr;
    GtkWindow* releaseNotesPanel_ = nullptr;
    GtkWindow* aboutPanel_ = nullptr;
    std::vector<GtkWindow*> previews_;
    GtkWindow* mainWindow_ = nullptr;
    GtkWindow* startupWindow_ = nullptr;
    // Weak: the window's widget tree owns the web view.
    WebKitWebView* mainWebView_ = nullptr;
    // True until the first main-loop iteration: the activation GApplication sends for
    // the launch itself is not a reopen request.
    bool launching_ = false;
    bool holdingForStart_ = false;
};

} // namespace modaro::launcher
