/*
 * Describes the menu bar as plain data (menus of entries holding titles, commands, accelerators,
 * targets and represented objects) in either interface language, together with helpers the menu
 * code uses: comparing two bars by shape, building the Recent Projects submenu and its
 * placeholder, deciding enablement, checking toolbox identifiers, choosing command hook scripts
 * and escaping labels. The toolboxTools table feeds both the Toolbox menu's entries and the
 * toolboxTool check, so an identifier placed on an item is always accepted when it comes back.
 */
#include "launcher/bridge/menu_model.hpp"

#include "launcher/app/identity.hpp"
#include "launcher/app/page_scripts.hpp"

#include <algorithm>
#include <array>
#include <utility>

namespace modaro::launcher {
namespace {

// By default an entry has no accelerator and goes to the launcher; only entries given
// MenuTarget::standard are left to the focused window's standard action.
MenuEntry command(std::string title, MenuCommand command, std::string accelerator = {},
                  MenuTarget target = MenuTarget::launcher) {
    MenuEntry entry;
    entry.title = std::move(title);
    entry.command = command;
    entry.accelerator = std::move(accelerator);
    entry.target = target;
    return entry;
}

// A separator keeps an empty title and no command, so two separators always compare equal.
MenuEntry separator() {
    MenuEntry entry;
    entry.kind = MenuEntry::Kind::separator;
    return entry;
}

struct ToolboxTool {
    const char* chinese;
    const char* english;
    const char* identifier;
};

// Adding a row here both adds a Toolbox item and makes its identifier pass toolboxTool.
constexpr std::array<ToolboxTool, 3> toolboxTools{{
    {"AI 抠图", "AI Background Removal", "tool-cutout"},
    {"格式转换", "Image Conversion", "image-conversion"},
    {"PDF 压缩", "Compress PDF", "tool-pdf"},
}};

} // namespace

std::vector<Menu> menuBar(bool english, const std::string& applicationTitle) {
    auto text = [english](const char* chinese, const char* englishText) {
        return localized(english, chinese, englishText);
    };
    std::vector<Menu> menus;
    menus.push_back(
        {MenuId::application,
         applicationTitle,
         {
             command(text("关于衣境", "About Modaro"), MenuCommand::showAbout),
             command(text("检查更新", "Check for Updates"), MenuCommand::checkForUpdates),
             command(preferencesTitle(english), MenuCommand::showWorkbenchPreferences,
                     "<Control>comma"),
             separator(),
             command(text("退出 ", "Quit ") + applicationTitle, MenuCommand::quit, "<Control>q",
                     MenuTarget::standard),
         }});
    // The parent item takes its title from recentProjectsMenu, so it and the submenu always share
    // one title.
    MenuEntry recent;
    recent.kind = MenuEntry::Kind::recentProjects;
    recent.title = recentProjectsMenu(english).title;
    menus.push_back(
        {MenuId::file,
         text("文件", "File"),
         {
             command(text("新建项目", "New Project"), MenuCommand::newProject, "<Control>n"),
             command(text("打开项目", "Open Project"), MenuCommand::openProject, "<Control>o"),
             recent,
             separator(),
             command(text("重命名项目", "Rename Project"), MenuCommand::renameProject),
             command(text("共享项目", "Share Project"), MenuCommand::shareProject),
             command(text("关闭项目", "Close Project"), MenuCommand::closeProject),
             command(text("关闭窗口", "Close Window"), MenuCommand::closeWindow, "<Control>w",
                     MenuTarget::standard),
         }});
    menus.push_back(
        {MenuId::edit,
         text("编辑", "Edit"),
         {
             command(text("撤销", "Undo"), MenuCommand::undo, "<Control>z"),
             command(text("重做", "Redo"), MenuCommand::redo, "<Control><Shift>z"),
             separator(),
             command(text("剪切", "Cut"), MenuCommand::cut, "<Control>x", MenuTarget::standard),
             command(text("复制", "Copy"), MenuCommand::copy, "<Control>c"),
             command(text("粘贴", "Paste"), MenuCommand::paste, "<Control>v"),
             command(text("全选", "Select All"), MenuCommand::selectAll, "<Control>a"),
         }});
    Menu toolbox{MenuId::toolbox, text("工具箱", "Toolbox"), {}};
    for (const auto& tool : toolboxTools) {
        MenuEntry entry = command(text(tool.chinese, tool.english), MenuCommand::showToolboxTool);
        // The identifier rides on the entry; perform hands it to toolboxTool, which returns it
        // unchanged when it matches a row.
        entry.representedObject = tool.identifier;
        toolbox.entries.push_back(std::move(entry));
    }
    menus.push_back(std::move(toolbox));
    // The window list slot has no title or command, and the shell fills it in.
    MenuEntry windows;
    windows.kind = MenuEntry::Kind::windowList;
    menus.push_back({MenuId::window,
                     text("窗口", "Window"),
                     {
                         command(text("最小化", "Minimize"), MenuCommand::minimize, "<Control>m",
                                 MenuTarget::standard),
                         windows,
                     }});
    menus.push_back(
        {MenuId::help,
         text("帮助", "Help"),
         {
             command(text("使用指引", "Getting Started"), MenuCommand::showFirstUse),
             command(text("键盘快捷键", "Keyboard Shortcuts"), MenuCommand::showShortcuts),
             command(text("版本更新说明", "Release Notes"), MenuCommand::showReleaseNotes),
             command(text("创意指导", "Creative Direction"), MenuCommand::openCreativeGuidance),
         }});
    return menus;
}

// Entries are taken by copy and their titles cleared, so only kind, command, accelerator, target
// and represented object are compared; menu titles are ignored as well. Chinese and English bars
// built with the same structure therefore match, and a differing number of menus or entries makes
// std::equal return false.
bool sameMenuShape(const std::vector<Menu>& a, const std::vector<Menu>& b) {
    auto sameEntry = [](MenuEntry x, MenuEntry y) {
        x.title.clear();
        y.title.clear();
        return x == y;
    };
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [&](const Menu& x, const Menu& y) {
        return x.id == y.id && std::equal(x.entries.begin(), x.entries.end(), y.entries.begin(),
                                          y.entries.end(), sameEntry);
    });
}

Menu recentProjectsMenu(bool english) {
    return {MenuId::recentProjects,
            localized(english, "最近项目", "Recent Projects"),
            {noRecentProjectsEntry(english)}};
}

MenuEntry noRecentProjectsEntry(bool english) {
    MenuEntry entry;
    entry.kind = MenuEntry::Kind::placeholder;
    entry.title = localized(english, "暂无最近项目", "No Recent Projects");
    return entry;
}

// Only Preferences depends on page state; every other command, including standard ones, reports
// enabled.
bool menuCommandEnabled(MenuCommand command, bool workbenchPreferencesReady) {
    switch (command) {
    case MenuCommand::showWorkbenchPreferences:
        return workbenchPreferencesReady;
    default:
        return true;
    }
}

std::string preferencesTitle(bool english) {
    return localized(english, "偏好设置", "Preferences");
}

bool opensRecentProjectsRefresh(bool isRecentProjectsMenu, std::string_view title, bool english) {
    return isRecentProjectsMenu || title == localized(english, "文件", "File");
}

// Matching is exact and case-sensitive; the caller's own string is returned, not the table's.
std::optional<std::string> toolboxTool(const std::optional<std::string>& representedObject) {
    if (!representedObject) {
        return std::nullopt;
    }
    for (const auto& tool : toolboxTools) {
        if (*representedObject == tool.identifier) {
            return *representedObject;
        }
    }
    return std::nullopt;
}

// Only these four commands are handed wholly to the page; for any other command, perform falls
// through to its later steps.
std::optional<std::string> commandHookScript(MenuCommand command) {
    switch (command) {
    case MenuCommand::checkForUpdates:
        return commandHookCall("modaroCheckForUpdates", true);
    case MenuCommand::showWorkbenchPreferences:
        return commandHookCall("modaroShowAppPreferences");
    case MenuCommand::showFirstUse:
        return commandHookCall("modaroShowFirstUse");
    case MenuCommand::showShortcuts:
        return commandHookCall("modaroShowShortcuts");
    default:
        return std::nullopt;
    }
}

// Each underscore is doubled and everything else is copied as it is, so "a_b" becomes "a__b";
// reserve covers the usual case of no underscores.
std::string literalMenuLabel(std::string_view title) {
    std::string label;
    label.reserve(title.size());
    for (char c : title) {
        label += c;
        if (c == '_') {
            label += '_';
        }
    }
    return label;
}

} // namespace modaro::launcher
