#pragma once

#include "common/gobject_ptr.hpp"
#include "launcher/bridge/menu_commands.hpp"
#include "launcher/system/soup_health_probe.hpp"

#include <gtk/gtk.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace modaro::launcher {

class Appearance;
class WindowClosing;
class WindowShell;
class SharingPopover;
class InfoPanels;

// The menu bar under the title bar of the application's windows, its actions and
// accelerators, and the desktop side of the menu commands.
//
// GTK 4.8 does not show a menubar model that replaces the old one, so the menubar
// is one GMenu for the whole run. A language switch relabels its items in place,
// within the same submenu models: building the submenus again from new models left
// what GTK had made for the old ones behind (about 34 kB a switch, never given
// back). GTK has no "menu will open" signal either: each menu's popover
// tells when it becomes visible, and those popovers are hooked again whenever the
// menubar builds new ones.
class Menus final : public MenuShell {
public:
    // The items run commands; their titles follow look; Quit asks closing.
    Menus(GtkApplication* application, WindowShell& windows, InfoPanels& panels,
          MenuCommands& commands, const Appearance& look, WindowClosing& closing);
    ~Menus() override;
    Menus(const Menus&) = delete;
    Menus& operator=(const Menus&) = delete;

    // Shows the menu bar in the current language: built the first time, relabelled
    // in place afterwards. The recent list goes back to its placeholder either way.
    void installMenu();
    // Enables the items as validation decides now.
    void validate();
    // The workbench window is closing: its sharing picker goes with it.
    void dropSharingPicker();

    // MenuShell
    bool hasMainWindow() const override;
    void presentMainWindow() override;
    bool hasWorkbenchPage() const override;
    bool workbenchWindowIsKey() const override;
    void evaluateInPage(const std::string& script, PageResult done) override;
    void beep() override;
    void openInBrowser(const std::string& url) override;
    void standardAction(MenuCommand command) override;
    void workbenchUndo(bool redo) override;
    void showRecentProjects(const std::vector<MenuEntry>& entries) override;
    void fetch(const std::string& url, double timeoutSeconds,
               std::function<void(std::optional<std::string> body)> done) override;
    bool isFolder(const std::string& path) const override;
    std::optional<ViewBounds> workbenchViewBounds() const override;
    void showSharingPicker(const std::string& path, const ShareAnchor& anchor) override;
    void showAbout() override;
    void showReleaseNotes() override;

private:
    struct ActionTarget {
        Menus* menus;
        MenuCommand command;
    };
    static void onActivate(GSimpleAction* action, GVariant* parameter, gpointer target);
    static void onShowWindow(GSimpleAction* action, GVariant* parameter, gpointer self);
    static void onWindowsChanged(GtkApplication* application, GtkWindow* window, gpointer self);
    static void onPopoverVisible(GObject* popover, GParamSpec*, gpointer self);
    // Where an item of the menu bar sits: the GMenu holding it and its position.
    struct Slot {
        GObjectPtr<GMenu> menu;
        int position;
    };
    void buildMenus(const std::vector<Menu>& menus, const Menu& recent);
    void relabelMenus(const std::vector<Menu>& menus, const Menu& recent);
    void addActions();
    void fillWindowList();
    void hookPopovers();
    void hookPopoversOf(GtkWidget* widget, int menuIndex, bool insideMenu);
    GtkWindow* keyWindow() const;
    // A menu has closed, or the pointer has left the bar: the keyboard goes back to
    // the window's page, and a recent list held meanwhile shows.
    void returnKeyboardSoon();
    static void returnKeyboardToPage(GtkWindow* window);
    void replaceRecentProjects(const std::vector<MenuEntry>& entries);
    bool recentProjectsOpen() const;

    GtkApplication* application_;
    WindowShell& windows_;
    InfoPanels& panels_;
    const Appearance& look_;
    WindowClosing& closing_;
    // Borrowed from the Launcher, which owns the commands this menu bar shows.
    MenuCommands* commands_;
    std::unique_ptr<SharingPopover> sharing_;
    SoupHealthProbe http_;
    std::vector<std::unique_ptr<ActionTarget>> targets_;
    // The menubar model, edited in place.
    GObjectPtr<GMenu> menubar_;
    GObjectPtr<GMenu> recentProjects_;
    GObjectPtr<GMenu> windowList_;
    // The recent list on show, and one that arrived while the submenu was open.
    std::vector<MenuEntry> shownRecentProjects_;
    std::optional<std::vector<MenuEntry>> heldRecentProjects_;
    // The menus as shown, and for each of their entries the slot of its item (none
    // for separators and the window list).
    std::vector<Menu> shown_;
    std::vector<std::vector<std::optional<Slot>>> slots_;
    guint rehook_ = 0;
    guint refocus_ = 0;
};

} // namespace modaro::launcher
