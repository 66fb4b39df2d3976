#pragma once

#include "launcher/app/window_closing.hpp"

#include <functional>
#include <gtk/gtk.h>

namespace modaro::launcher {

class WindowShell;
class Menus;
class InfoPanels;

// The desktop side of closing and quitting: every application window's close
// request goes to the closing rules (true keeps the window while the page is
// asked), every window that leaves the application is reported as closed, and the
// page is asked through the script bridge. Windows are told apart by their
// application window id, which GTK never hands out twice.
class GtkClosingShell final : public ClosingShell {
public:
    // Close requests and closed windows are reported to closing.
    GtkClosingShell(GtkApplication* application, WindowShell& windows, Menus& menus,
                    InfoPanels& panels, WindowClosing& closing);
    ~GtkClosingShell() override;
    GtkClosingShell(const GtkClosingShell&) = delete;
    GtkClosingShell& operator=(const GtkClosingShell&) = delete;

    std::optional<WindowId> mainWindow() const override;
    bool hasWorkbenchWebView() const override;
    void callInWorkbenchPage(const AsyncCall& call, PageAnswer answer) override;
    bool windowExists(WindowId window) const override;
    void closeWindow(WindowId window) override;
    void replyToQuit(bool quit) override;
    void removeWorkbenchMessageHandlers() override;
    void dropSharingPicker() override;
    void closeReleaseNotesPanel() override;
    void forgetWorkbenchWindow() override;

private:
    static void onWindowAdded(GtkApplication* application, GtkWindow* window, gpointer self);
    static void onWindowRemoved(GtkApplication* application, GtkWindow* window, gpointer self);
    static gboolean onCloseRequest(GtkWindow* window, gpointer self);
    GtkWindow* windowOf(WindowId window) const;

    GtkApplication* application_;
    WindowShell& windows_;
    Menus& menus_;
    InfoPanels& panels_;
    WindowClosing& closing_;
};

} // namespace modaro::launcher
