/*
 * Connects GTK's query-end signal to the core's SessionEnding and carries out what it asks for. It
 * asks the page through WindowClosing, saves the main window's frame, holds or releases the logout
 * inhibitor, and quits through the window shell. The inhibitor cookie is its only state of its
 * own, and 0 means no logout is held.
 */
#include "launcher/gtk/session_shell.hpp"

#include "launcher/app/appearance.hpp"
#include "launcher/app/window_closing.hpp"
#include "launcher/gtk/window_shell.hpp"
#include "launcher/gtk/workbench_window.hpp"

namespace modaro::launcher {

GtkSessionShell::GtkSessionShell(GtkApplication* application, WindowShell& windows,
                                 const ClosingShell& closingShell, WindowClosing& closing,
                                 const Appearance& look)
    : application_(application), windows_(windows), closingShell_(closingShell), closing_(closing),
      look_(look) {
    g_signal_connect(application_, "query-end", G_CALLBACK(onQueryEnd), this);
}

GtkSessionShell::~GtkSessionShell() {
    // Handlers are disconnected first so that query-end cannot reach ending_ once this is gone. A
    // logout still held is then released, so the inhibitor does not outlive the shell.
    g_signal_handlers_disconnect_by_data(application_, this);
    allowLogout();
}

void GtkSessionShell::onQueryEnd(GtkApplication*, gpointer self) {
    static_cast<GtkSessionShell*>(self)->ending_.queryEnd();
}

bool GtkSessionShell::hasWorkbenchPage() const {
    return closingShell_.hasWorkbenchWebView();
}

void GtkSessionShell::askPage(std::function<void(bool mayClose)> done) {
    closing_.prepareToClose(std::move(done));
}

void GtkSessionShell::saveWindowSize() {
    if (GtkWindow* window = windows_.mainWindow()) {
        saveFrame(window);
    }
}

void GtkSessionShell::inhibitLogout() {
    // A second call keeps the first cookie rather than stacking another inhibitor.
    if (inhibitCookie_ == 0) {
        inhibitCookie_ = gtk_application_inhibit(
            application_, windows_.mainWindow(), GTK_APPLICATION_INHIBIT_LOGOUT,
            look_.localized("工作台可能有未保存的更改。", "The workbench may have unsaved changes.")
                .c_str());
    }
}

void GtkSessionShell::allowLogout() {
    if (inhibitCookie_ != 0) {
        // std::exchange zeroes the cookie as it is handed over, so a repeated call does nothing.
        gtk_application_uninhibit(application_, std::exchange(inhibitCookie_, 0u));
    }
}

void GtkSessionShell::quit() {
    windows_.quit();
}

} // namespace modaro::launcher
