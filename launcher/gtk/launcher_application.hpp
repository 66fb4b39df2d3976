#pragma once

#include "common/gobject_ptr.hpp"
#include "common/preferences.hpp"
#include "launcher/composition/launcher.hpp"
#include "launcher/gtk/desktop_shell.hpp"
#include "launcher/system/glib_main_loop.hpp"
#include "launcher/system/journal_log_sink.hpp"
#include "launcher/system/portal_appearance.hpp"
#include "launcher/system/soup_health_probe.hpp"
#include "launcher/system/subprocess_spawner.hpp"
#include "launcher/system/volume_watch.hpp"

#include <gtk/gtk.h>
#include <memory>
#include <vector>

namespace modaro::launcher {

// The GTK application around the Launcher: owns the system services and the desktop
// shell the Launcher works through, and turns GApplication's startup, activate and
// open into the Launcher's launch, reopen and URL events.
class LauncherApplication final {
public:
    static constexpr const char* applicationId = "com.nimbra.Modaro";

    LauncherApplication();
    ~LauncherApplication();
    LauncherApplication(const LauncherApplication&) = delete;
    LauncherApplication& operator=(const LauncherApplication&) = delete;

    // Runs the application; returns its exit status (0 after a normal quit, non-zero
    // when GApplication could not start, for example without a session bus to register on).
    int run(int argc, char** argv);

private:
    static void onStartup(GApplication* application, gpointer self);
    static void onActivate(GApplication* application, gpointer self);
    static void onOpen(GApplication* application, GFile** files, int count, const char* hint,
                       gpointer self);

    GObjectPtr<GtkApplication> application_;
    Preferences preferences_;
    JournalLogSink logSink_;
    StartupLog log_;
    SoupHealthProbe probe_;
    SubprocessSpawner spawner_;
    GlibMainLoop loop_;
    PortalAppearance appearance_;
    PreferencesFileStore preferenceStore_{preferences_};
    GioVolumeSource volumes_;
    // Both made at startup, in the primary instance only: the shell by the Launcher,
    // which goes first (declared last) as the shell reports to its features.
    std::unique_ptr<DesktopShell> shell_;
    std::unique_ptr<Launcher> launcher_;
    // True until the first main-loop iteration: the activation GApplication sends for
    // the launch itself is not a reopen request.
    bool launching_ = false;
    std::vector<guint> signalSources_;
};

} // namespace modaro::launcher
