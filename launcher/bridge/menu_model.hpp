#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace modaro::launcher {

// Every command the menu bar can send. Commands aimed at the launcher are carried
// out by MenuCommands; the others are the desktop's standard actions on the window
// or widget that has the keyboard.
enum class MenuCommand {
    showAbout,
    checkForUpdates,
    showWorkbenchPreferences,
    quit,
    newProject,
    openProject,
    renameProject,
    shareProject,
    closeProject,
    closeWindow,
    undo,
    redo,
    cut,
    copy,
    paste,
    selectAll,
    showToolboxTool,
    minimize,
    showFirstUse,
    showShortcuts,
    showReleaseNotes,
    openCreativeGuidance,
    openRecentProject,
};

// Where a command goes: to the launcher, or to the focused window's standard action.
enum class MenuTarget { launcher, standard };

enum class MenuId { application, file, recentProjects, edit, toolbox, window, help };

struct MenuEntry {
    enum class Kind {
        command,
        separator,
        // The parent item of the Recent Projects submenu: no command of its own.
        recentProjects,
        // An item without a command, shown disabled (the empty recent list).
        placeholder,
        // Where the shell lists the open windows.
        windowList,
    };
    Kind kind = Kind::command;
    std::string title;
    std::optional<MenuCommand> command;
    // A GTK accelerator; Ctrl stands for the Command key. Empty for none.
    std::string accelerator;
    MenuTarget target = MenuTarget::launcher;
    // The tool identifier of a toolbox item, or the project id of a recent project.
    std::optional<std::string> representedObject;

    bool operator==(const MenuEntry&) const = default;
};

struct Menu {
    MenuId id;
    std::string title;
    std::vector<MenuEntry> entries;
};

// The whole menu bar in the interface language, top-level menus in order: the
// application menu (titled with the application's title), File, Edit, Toolbox,
// Window, Help. The Recent Projects submenu comes separately (recentProjectsMenu).
std::vector<Menu> menuBar(bool english, const std::string& applicationTitle);

// Whether two menu bars differ in their titles only: the same menus with the same
// entries, each sending the same command with the same accelerator. A language switch
// then relabels the items in place instead of building the menu bar again.
bool sameMenuShape(const std::vector<Menu>& a, const std::vector<Menu>& b);

// The Recent Projects submenu as built with the menu bar: its title and the
// disabled placeholder, until the first refresh.
Menu recentProjectsMenu(bool english);
MenuEntry noRecentProjectsEntry(bool english);

// A title as a menu label that shows it literally: GTK reads "_" in a menu label as
// the mark of a mnemonic, so each one is doubled.
std::string literalMenuLabel(std::string_view title);

// Validation: Preferences only once the page has reported its preferences; every
// other command aimed at the launcher is enabled.
bool menuCommandEnabled(MenuCommand command, bool workbenchPreferencesReady);

// The Preferences item's title, set again each time its menu is about to show.
std::string preferencesTitle(bool english);

// Whether a menu that opens starts a refresh of the recent projects: the submenu
// itself, or the menu titled File in the current language.
bool opensRecentProjectsRefresh(bool isRecentProjectsMenu, std::string_view title, bool english);

// The toolbox's closed set: the identifier when it is one of the three, else none.
std::optional<std::string> toolboxTool(const std::optional<std::string>& representedObject);

// The command hook (form A) of a command that only asks the page, or none.
std::optional<std::string> commandHookScript(MenuCommand command);

} // namespace modaro::launcher
