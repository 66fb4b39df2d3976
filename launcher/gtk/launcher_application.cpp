#include "launcher/gtk/launcher_application.hpp"

#include "launcher/app/theme.hpp"
#include "launcher/gtk/workbench_titlebar.hpp"
#include "launcher/system/launch_context.hpp"
#include "launcher/system/session_manager.hpp"

#include <csignal>
#include <glib-unix.h>
#include <string>
#include <vector>

namespace modaro::launcher {

LauncherApplication::LauncherApplication()
    : application_(GObjectPtr<GtkApplication>::adopt(
          gtk_application_new(applicationId, G_APPLICATION_HANDLES_OPEN))),
      preferences_(Preferences::fileFor(applicationId)), log_(logSink_, privateLoggingEnabled()) {
    // Registered with the session manager, GTK reports the end of the session (query-end).
    g_object_set(application_.get(), "register-session", sessionManagerRunning(), nullptr);
    g_signal_connect(application_.get(), "startup", G_CALLBACK(onStartup), this);
    g_signal_connect(application_.get(), "activate", G_CALLBACK(onActivate), this);
    g_signal_connect(application_.get(), "open", G_CALLBACK(onOpen), this);
}

LauncherApplication::~LauncherApplication() {
    for (guint source : signalSources_) {
        g_source_remove(source);
    }
    g_signal_handlers_disconnect_by_data(application_.get(), this);
}

int LauncherApplication::run(int argc, char** argv) {
    return g_application_run(G_APPLICATION(application_.get()), argc, argv);
}

void LauncherApplication::onStartup(GApplication*, gpointer data) {
    auto* self = static_cast<LauncherApplication*>(data);
    installWorkbenchStyle();
    // Asked now, the desktop has usually answered before the startup window shows.
    self->appearance_.connect();
    self->launcher_ = std::make_unique<Launcher>(
        Launcher::Ports{{self->probe_, self->spawner_, self->loop_, self->log_},
                        self->appearance_,
                        self->preferenceStore_,
                        self->volumes_,
                        [self](const ShellFeatures& features) {
                            self->shell_ = std::make_unique<DesktopShell>(
                                self->application_.get(), self->preferences_, features);
                            return self->shell_->ports();
                        }},
        gatherLaunchContext(), initialTheme(self->preferences_.string(Appearance::themeKey)),
        initialEnglish(self->preferences_.string(Appearance::languageKey)));
    // Nothing is on screen for the first moments; the hold keeps the application
    // alive until the workbench window takes over.
    self->shell_->windows().holdForStart();
    self->launching_ = true;
    g_idle_add_once(
        [](gpointer app) { static_cast<LauncherApplication*>(app)->launching_ = false; }, self);
    self->launcher_->applicationDidFinishLaunching();
    // The session ends the application with a signal (logout, shutdown): it quits as
    // Quit does, minus the page's question, so the window's size is kept.
    for (int signal : {SIGTERM, SIGHUP, SIGINT}) {
        self->signalSources_.push_back(g_unix_signal_add(
            signal,
            [](gpointer app) -> gboolean {
                static_cast<LauncherApplication*>(app)->shell_->windows().quit();
                return G_SOURCE_CONTINUE;
            },
            self));
    }
}

void LauncherApplication::onActivate(GApplication*, gpointer data) {
    auto* self = static_cast<LauncherApplication*>(data);
    if (self->launching_) {
        return; // the launch's own activation: the delayed start covers it
    }
    self->launcher_->reopen();
}

void LauncherApplication::onOpen(GApplication*, GFile** files, int count, const char*,
                                 gpointer data) {
    auto* self = static_cast<LauncherApplication*>(data);
    std::vector<std::string> urls;
    for (int i = 0; i < count; ++i) {
        GCharPtr uri(g_file_get_uri(files[i]));
        urls.emplace_back(uri ? uri.get() : "");
    }
    self->launcher_->openUrls(urls);
}

} // namespace modaro::launcher
