#include "launcher/gtk/closing_shell.hpp"

#include "launcher/gtk/info_panels.hpp"
#include "launcher/gtk/menus.hpp"
#include "launcher/gtk/window_shell.hpp"

#include <memory>
#include <utility>

namespace modaro::launcher {
namespace {

constexpr const char* windowIdKey = "modaro-window-id";

// Kept on the window from the moment it joins the application: GTK clears the
// application window id before it reports the window removed.
WindowId idOf(GtkWindow* window) {
    return GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(window), windowIdKey));
}

} // namespace

GtkClosingShell::GtkClosingShell(GtkApplication* application, WindowShell& windows, Menus& menus,
                                 InfoPanels& panels, WindowClosing& closing)
    : application_(application), windows_(windows), menus_(menus), panels_(panels),
      closing_(closing) {
    g_signal_connect(application_, "window-added", G_CALLBACK(onWindowAdded), this);
    g_signal_connect(application_, "window-removed", G_CALLBACK(onWindowRemoved), this);
}

GtkClosingShell::~GtkClosingShell() {
    g_signal_handlers_disconnect_by_data(application_, this);
    for (GList* node = gtk_application_get_windows(application_); node; node = node->next) {
        g_signal_handlers_disconnect_by_data(node->data, this);
    }
}

void GtkClosingShell::onWindowAdded(GtkApplication*, GtkWindow* window, gpointer data) {
    // The document windows (workbench and previews) follow the closing rules; the
    // startup window and alerts have their own.
    if (GTK_IS_APPLICATION_WINDOW(window)) {
        guint id = gtk_application_window_get_id(GTK_APPLICATION_WINDOW(window));
        g_object_set_data(G_OBJECT(window), windowIdKey, GUINT_TO_POINTER(id));
        g_signal_connect(window, "close-request", G_CALLBACK(onCloseRequest), data);
    }
}

gboolean GtkClosingShell::onCloseRequest(GtkWindow* window, gpointer data) {
    auto* self = static_cast<GtkClosingShell*>(data);
    // TRUE keeps the window open.
    return self->closing_.windowShouldClose(idOf(window)) ? FALSE : TRUE;
}

void GtkClosingShell::onWindowRemoved(GtkApplication*, GtkWindow* window, gpointer data) {
    auto* self = static_cast<GtkClosingShell*>(data);
    g_signal_handlers_disconnect_by_data(window, self);
    if (idOf(window) == 0) {
        return;
    }
    // Reported while the window and its web view still exist: the handlers are
    // removed from a live content manager.
    self->closing_.windowWillClose(idOf(window));
}

GtkWindow* GtkClosingShell::windowOf(WindowId window) const {
    return window ? gtk_application_get_window_by_id(application_, static_cast<guint>(window))
                  : nullptr;
}

std::optional<WindowId> GtkClosingShell::mainWindow() const {
    GtkWindow* window = windows_.mainWindow();
    return window ? std::optional(idOf(window)) : std::nullopt;
}

bool GtkClosingShell::hasWorkbenchWebView() const {
    // The bridge also follows the view prepared before the window opens: only the
    // workbench window's own view counts.
    ScriptBridge* bridge = windows_.scriptBridge();
    return windows_.mainWindow() && bridge && bridge->view();
}

void GtkClosingShell::callInWorkbenchPage(const AsyncCall& call, PageAnswer answer) {
    ScriptBridge* bridge = windows_.scriptBridge();
    if (!bridge || !bridge->view()) {
        // Answered on a later turn, as the page would be.
        auto* pending = new PageAnswer(std::move(answer));
        g_idle_add_once(
            [](gpointer data) {
                std::unique_ptr<PageAnswer> owned(static_cast<PageAnswer*>(data));
                (*owned)(std::nullopt, "The workbench page is no longer open.");
            },
            pending);
        return;
    }
    bridge->callAsync(call, std::move(answer));
}

bool GtkClosingShell::windowExists(WindowId window) const {
    return windowOf(window) != nullptr;
}

void GtkClosingShell::closeWindow(WindowId window) {
    if (GtkWindow* found = windowOf(window)) {
        // Destroying asks nobody again; the window-removed report follows.
        gtk_window_destroy(found);
    }
}

void GtkClosingShell::replyToQuit(bool quit) {
    if (quit) {
        windows_.quit();
    }
}

void GtkClosingShell::removeWorkbenchMessageHandlers() {
    if (ScriptBridge* bridge = windows_.scriptBridge()) {
        bridge->detach();
    }
}

void GtkClosingShell::dropSharingPicker() {
    menus_.dropSharingPicker();
}

void GtkClosingShell::closeReleaseNotesPanel() {
    panels_.dropReleaseNotes();
}

void GtkClosingShell::forgetWorkbenchWindow() {
    windows_.forgetMainWindow();
}

} // namespace modaro::launcher
