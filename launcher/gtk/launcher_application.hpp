#pragma once

#include "common/gobject_ptr.hpp"
#include "common/preferences.hpp"
#include "launcher/composition/launcher.hpp"
#include "launcher/gtk/card_import_dialogs.hpp"
#include "launcher/gtk/closing_shell.hpp"
#include "launcher/gtk/info_panels.hpp"
#include "launcher/gtk/menus.hpp"
#include "launcher/gtk/native_appearance.hpp"
#include "launcher/gtk/session_shell.hpp"
#include "launcher/gtk/window_shell.hpp"
#include "launcher/gtk/workbench_page.hpp"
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

// The GTK application around the Launcher: owns the system services and the windows
// the Launcher works through, and turns GApplication's startup, activate and open
// into the Launcher's launch, reopen and URL events.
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
    WindowShell windows_;
    InfoPanels panels_{windows_};
    PreferencesFileStore preferenceStore_{preferences_};
    Menus menus_;
    NativeAppearance nativeAppearance_{windows_, menus_, panels_};
    GioVolumeSource volumes_;
    BridgedWorkbenchPage page_{windows_};
    WorkbenchSheets sheets_{windows_};
    // A closed window leaves the preview windows; closing the workbench window leaves
    // the other previews open.
    GtkClosingShell closing_{
        application_.get(), windows_, menus_, panels_, [this](GtkWindow* window) {
            if (launcher_) {
                // Previews are known by their window's address.
                launcher_->previews().closed(reinterpret_cast<std::uintptr_t>(window));
            }
        }};
    // Made at startup, in the primary instance only.
    std::unique_ptr<Launcher> launcher_;
    // The end of the desktop session asks the page as Quit does.
    std::unique_ptr<GtkSessionShell> session_;
    // True until the first main-loop iteration: the activation GApplication sends for
    // the launch itself is not a reopen request.
    bool launching_ = false;
    std::vector<guint> signalSources_;
};

} // namespace modaro::launcher
