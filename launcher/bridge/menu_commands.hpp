#pragma once

#include "launcher/bridge/edit_commands.hpp"
#include "launcher/bridge/menu_model.hpp"
#include "launcher/bridge/project_sharing.hpp"
#include "launcher/bridge/recent_projects.hpp"

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace modaro::launcher {

class Appearance;

// What the menu commands need from the desktop: the workbench window and page, the
// focused window's standard actions, the bell, the browser, the recent list's
// request, and the sharing picker.
class MenuShell {
public:
    using PageResult = std::function<void(std::optional<nlohmann::json> value)>;
    virtual ~MenuShell() = default;

    virtual bool hasMainWindow() const = 0;
    virtual void presentMainWindow() = 0;
    // Whether the workbench web view still exists.
    virtual bool hasWorkbenchPage() const = 0;
    virtual bool workbenchWindowIsKey() const = 0;
    // Evaluates a script in the workbench page; done gets its value, none for an
    // error or no value.
    virtual void evaluateInPage(const std::string& script, PageResult done) = 0;
    virtual void beep() = 0;
    virtual void openInBrowser(const std::string& url) = 0;
    // A standard action (cut, copy, paste, select all, undo, redo, close window,
    // minimize, quit) on the window that has the keyboard and its focused widget.
    virtual void standardAction(MenuCommand command) = 0;
    // Undo or redo of the workbench window's focused widget, if it has one.
    virtual void workbenchUndo(bool redo) = 0;
    // A new list for the Recent Projects submenu: shown at once, or, while the
    // submenu is open, as recentListLanding decides.
    virtual void showRecentProjects(const std::vector<MenuEntry>& entries) = 0;
    // One GET of the address; done gets the body, or none when no answer came in time.
    virtual void fetch(const std::string& url, double timeoutSeconds,
                       std::function<void(std::optional<std::string> body)> done) = 0;
    virtual bool isFolder(const std::string& path) const = 0;
    virtual std::optional<ViewBounds> workbenchViewBounds() const = 0;
    virtual void showSharingPicker(const std::string& path, const ShareAnchor& anchor) = 0;
    // The About and release-notes panels: built once, brought forward afterwards.
    virtual void showAbout() = 0;
    virtual void showReleaseNotes() = 0;
};

// Carries out the menu bar's commands: the page is asked first through its command
// hooks (a beep, or the native fallback, when it does not take the command), project
// commands travel to the page as JSON, the recent list comes from the service.
class MenuCommands final : public ShareRequests {
public:
    MenuCommands(MenuShell& shell, const Appearance& appearance, std::string workbench,
                 std::string teamWebsite);
    ~MenuCommands();
    MenuCommands(const MenuCommands&) = delete;
    MenuCommands& operator=(const MenuCommands&) = delete;

    // A menu item or accelerator fired; represented is the item's represented object.
    void perform(MenuCommand command, const std::optional<std::string>& represented = {});
    bool enabled(MenuCommand command) const;

    void runProjectCommand(const std::string& word, const std::optional<std::string>& id);
    // The menu titled title (or the Recent Projects submenu) is opening.
    void menuWillOpen(bool isRecentProjectsMenu, const std::string& title);
    void refreshRecentProjects();
    // The page's "modaroShareProject" body, as posted.
    void showProjectSharing(const nlohmann::json& body) override;

private:
    void commandHook(const std::string& script);
    void editCommand(EditCommand command);

    MenuShell& shell_;
    const Appearance& appearance_;
    std::string workbench_;
    std::string teamWebsite_;
    // Completions that arrive after this object is gone find it expired.
    std::shared_ptr<MenuCommands*> self_;
};

} // namespace modaro::launcher
