/*
 * Manages the application's windows through a launch: the startup window shown while the start is
 * under way, a workbench web view that may be prepared early on idle, and the main workbench
 * window that takes that view over. A hold on the application keeps it running until the workbench
 * window is presented or the shell quits. Destroy handlers and a weak pointer clear mainWindow_,
 * startupWindow_ and mainWebView_. Later calls therefore see null rather than a widget that has
 * gone.
 */
#include "launcher/gtk/window_shell.hpp"

#include "launcher/app/window_geometry.hpp"
#include "launcher/composition/launcher.hpp"
#include "launcher/gtk/startup_window.hpp"
#include "launcher/gtk/workbench_titlebar.hpp"
#include "launcher/gtk/workbench_window.hpp"

#include <utility>

namespace modaro::launcher {

// webViews_ and policy_ are built from the same features; policy_ gets this shell so it can reach
// the windows.
WindowShell::WindowShell(GtkApplication* application, Preferences& preferences,
                         const ShellFeatures& features)
    : application_(application), preferences_(preferences), appearance_(features.appearance),
      edition_(features.edition),
      webViews_(features.router, features.workbench, features.context, features.systemAppearance),
      policy_(*this, features.appearance, features.systemAppearance, features.previews,
              features.downloads, features.workbench) {}

WindowShell::~WindowShell() {
    // A pending idle preparation would otherwise run later with a freed this.
    if (preparing_) {
        g_source_remove(preparing_);
    }
    if (mainWebView_) {
        g_object_remove_weak_pointer(G_OBJECT(mainWebView_),
                                     reinterpret_cast<gpointer*>(&mainWebView_));
    }
    if (mainWindow_) {
        g_signal_handlers_disconnect_by_data(mainWindow_, this);
    }
    if (startupWindow_) {
        g_signal_handlers_disconnect_by_data(startupWindow_, this);
    }
}

void WindowShell::holdForStart() {
    // The flag pairs each hold with exactly one release, however often either function is called.
    if (!holdingForStart_) {
        holdingForStart_ = true;
        g_application_hold(G_APPLICATION(application_));
    }
}

void WindowShell::releaseStartupHold() {
    if (holdingForStart_) {
        holdingForStart_ = false;
        g_application_release(G_APPLICATION(application_));
    }
}

void WindowShell::presentMainWindow() {
    gtk_window_unminimize(mainWindow_);
    gtk_window_present(mainWindow_);
}

void WindowShell::prepareWorkbenchWindow() {
    // Nothing is done while a preparation is pending, while a prepared view is waiting, or once
    // the main window exists.
    if (preparing_ || preparedWebView_ || mainWindow_) {
        return;
    }
    // On idle, so that the launch's own events are handled first.
    preparing_ = g_idle_add_full(
        G_PRIORITY_DEFAULT_IDLE,
        [](gpointer data) -> gboolean {
            auto* self = static_cast<WindowShell*>(data);
            // Cleared first: returning G_SOURCE_REMOVE removes the source, so the destructor must
            // not remove it a second time.
            self->preparing_ = 0;
            // The main window may have opened before this idle ran; in that case it has made its
            // own view, and none is prepared.
            if (!self->mainWindow_ && !self->preparedWebView_) {
                self->preparedWebView_ = self->webViews_.makeWorkbenchWebView();
                WebViewConfiguration::startWebProcess(self->preparedWebView_.get());
            }
            return G_SOURCE_REMOVE;
        },
        this, nullptr);
}

void WindowShell::showStartupWindow(const std::string& title, const std::string& label, bool dark) {
    applyThemeVariant(dark);
    GtkWindow* window = makeStartupWindow(application_, title, label, dark);
    // Should the window go anyway, the alert and the workbench must not reach for it.
    g_signal_connect(window, "destroy", G_CALLBACK(onStartupWindowDestroyed), this);
    gtk_window_present(window);
    startupWindow_ = window;
}

void WindowShell::closeStartupWindow() {
    if (startupWindow_) {
        GtkWindow* window = std::exchange(startupWindow_, nullptr);
        g_signal_handlers_disconnect_by_data(window, this);
        gtk_window_destroy(window);
    }
}

void WindowShell::openWorkbenchWindow(const std::string& title, bool dark) {
    GObjectPtr<WebKitWebView> view = std::exchange(preparedWebView_, {});
    // A prepared view is reused only when it was made for the current dark or light state.
    if (view && !webViews_.lastViewIsCurrent()) {
        view.reset(); // made before the desktop said dark or light: make it again
    }
    if (!view) {
        view = webViews_.makeWorkbenchWebView();
    }
    WebKitWebView* webView = view.get();
    // The policy follows the view before the view goes into a window, so its first load and any
    // window it opens pass through the policy.
    policy_.follow(webView);
    applyThemeVariant(dark);
    GtkWindow* window =
        makeWindow(application_, GTK_WIDGET(webView), title, workbenchWindowRequest, dark);
    autosaveFrame(window, preferences_, workbenchAutosaveName(edition_));
    g_signal_connect(window, "destroy", G_CALLBACK(onMainWindowDestroyed), this);
    mainWindow_ = window;
    mainWebView_ = webView;
    // The weak pointer sets mainWebView_ to null when the view is finalized, so loadWorkbench then
    // does nothing.
    g_object_add_weak_pointer(G_OBJECT(webView), reinterpret_cast<gpointer*>(&mainWebView_));
    gtk_window_present(window);
    // From here on the workbench window keeps the application alive, and closing it
    // (the last window) quits.
    releaseStartupHold();
}

void WindowShell::loadWorkbench(const std::string& url) {
    if (mainWebView_) {
        webkit_web_view_load_uri(mainWebView_, url.c_str());
    }
}

void WindowShell::activateApplication() {
    // The startup window comes to the front only while no workbench window exists.
    GtkWindow* front = mainWindow_ ? mainWindow_ : startupWindow_;
    if (front) {
        gtk_window_present(front);
    }
}

void WindowShell::showStartFailure(const std::string& message, const std::string& informative) {
    // The alert is attached to the startup window if one is still left, and quitting follows its
    // dismissal.
    showAlert(application_, startupWindow_, message, informative, [this] { quit(); });
}

void WindowShell::quit() {
    if (mainWindow_) {
        // The frame is saved while the window still exists, before the application quits.
        saveFrame(mainWindow_);
    }
    releaseStartupHold();
    g_application_quit(G_APPLICATION(application_));
}

void WindowShell::forgetMainWindow() {
    if (mainWebView_) {
        g_object_remove_weak_pointer(G_OBJECT(mainWebView_),
                                     reinterpret_cast<gpointer*>(&mainWebView_));
        mainWebView_ = nullptr;
    }
    // Disconnecting keeps onMainWindowDestroyed from detaching the bridge or telling the
    // appearance when the forgotten window later goes.
    if (GtkWindow* window = std::exchange(mainWindow_, nullptr)) {
        g_signal_handlers_disconnect_by_data(window, this);
    }
}

void WindowShell::onStartupWindowDestroyed(GtkWidget* window, gpointer data) {
    auto* self = static_cast<WindowShell*>(data);
    // Checked against the current pointer, so the destruction of a window that was already
    // replaced leaves the fields as they are.
    if (self->startupWindow_ == GTK_WINDOW(window)) {
        self->startupWindow_ = nullptr;
    }
}

void WindowShell::onMainWindowDestroyed(GtkWidget* window, gpointer data) {
    auto* self = static_cast<WindowShell*>(data);
    if (self->mainWindow_ == GTK_WINDOW(window)) {
        self->mainWindow_ = nullptr;
        // The page of a closed window can no longer reach native code, and the next
        // window's page has to report its preferences again.
        self->webViews_.bridge().detach();
        self->appearance_.workbenchWindowClosed();
    }
}

} // namespace modaro::launcher
