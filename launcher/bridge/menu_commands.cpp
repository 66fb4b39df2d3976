/*
 * Carries out menu bar commands against a MenuShell, asking the workbench page first and using
 * native actions or a beep when the page does not take a command. perform checks enablement, then
 * tries a command hook script, then a project command word, and finally a switch of launcher-side
 * commands. Replies come back later through evaluateInPage and fetch callbacks. Those callbacks
 * capture self_, a shared pointer to this object that the destructor sets to null. A callback that
 * runs after destruction therefore finds null and does nothing.
 */
#include "launcher/bridge/menu_commands.hpp"

#include "launcher/app/appearance.hpp"
#include "launcher/app/page_scripts.hpp"

namespace modaro::launcher {

// self_ is created once here and copied into every pending callback, so it outlives this object
// for as long as a page answer or fetch is still outstanding.
MenuCommands::MenuCommands(MenuShell& shell, const Appearance& appearance, std::string workbench,
                           std::string teamWebsite)
    : shell_(shell), appearance_(appearance), workbench_(std::move(workbench)),
      teamWebsite_(std::move(teamWebsite)), self_(std::make_shared<MenuCommands*>(this)) {}

// Clearing the shared pointer rather than freeing it is what lets late callbacks detect that this
// object is gone.
MenuCommands::~MenuCommands() {
    *self_ = nullptr;
}

bool MenuCommands::enabled(MenuCommand command) const {
    return menuCommandEnabled(command, appearance_.workbenchPreferencesReady());
}

// Order matters: hook scripts and project words are checked before the switch, so a command that
// has either never reaches its case below.
void MenuCommands::perform(MenuCommand command, const std::optional<std::string>& represented) {
    // An accelerator reaches here even while its item shows disabled.
    if (!enabled(command)) {
        return;
    }
    if (auto script = commandHookScript(command)) {
        commandHook(*script);
        return;
    }
    if (auto word = projectCommandWord(command)) {
        runProjectCommand(*word, std::nullopt);
        return;
    }
    switch (command) {
    case MenuCommand::showToolboxTool:
        // A represented object that is not one of the toolbox identifiers is ignored silently,
        // with no beep.
        if (auto tool = toolboxTool(represented)) {
            commandHook(*commandHookCallWithWord("modaroShowToolbox", *tool));
        }
        return;
    case MenuCommand::openRecentProject:
        // Without a project id there is nothing to open, so nothing happens.
        if (represented) {
            runProjectCommand(projectCommand::recent, represented);
        }
        return;
    case MenuCommand::openCreativeGuidance:
        shell_.openInBrowser(teamWebsite_);
        return;
    case MenuCommand::showAbout:
        shell_.showAbout();
        return;
    case MenuCommand::showReleaseNotes:
        shell_.showReleaseNotes();
        return;
    case MenuCommand::undo:
        editCommand(EditCommand::undo);
        return;
    case MenuCommand::redo:
        editCommand(EditCommand::redo);
        return;
    case MenuCommand::copy:
        editCommand(EditCommand::copy);
        return;
    case MenuCommand::paste:
        editCommand(EditCommand::paste);
        return;
    case MenuCommand::selectAll:
        editCommand(EditCommand::selectAll);
        return;
    case MenuCommand::cut:
    case MenuCommand::quit:
    case MenuCommand::closeWindow:
    case MenuCommand::minimize:
        shell_.standardAction(command);
        return;
    // Commands such as newProject are handled by projectCommandWord above; any command that
    // reaches this point does nothing.
    default:
        return;
    }
}

// The main window is brought forward before the page is asked. A missing page ends the call
// without a beep, unlike runProjectCommand.
void MenuCommands::commandHook(const std::string& script) {
    if (shell_.hasMainWindow()) {
        shell_.presentMainWindow();
    }
    if (!shell_.hasWorkbenchPage()) {
        return;
    }
    // A null result, meaning an error or no value, counts as not handled unless handledByPage says
    // otherwise, and in that case the user hears a beep.
    shell_.evaluateInPage(script, [self = self_](std::optional<nlohmann::json> value) {
        if (*self && !handledByPage(value)) {
            (*self)->shell_.beep();
        }
    });
}

// Both the window and the page must exist before any script is built; otherwise, or when no script
// results for the word, the user hears a beep.
void MenuCommands::runProjectCommand(const std::string& word,
                                     const std::optional<std::string>& id) {
    if (!shell_.hasMainWindow() || !shell_.hasWorkbenchPage()) {
        shell_.beep();
        return;
    }
    // A missing id is passed as an empty string.
    auto script = projectCommandScript(word, id.value_or(""));
    if (!script) {
        shell_.beep();
        return;
    }
    shell_.presentMainWindow();
    shell_.evaluateInPage(*script, [self = self_](std::optional<nlohmann::json> value) {
        if (*self && !handledByPage(value)) {
            (*self)->shell_.beep();
        }
    });
}

// editStart decides from the page's presence and the key window whether to do nothing, to run the
// native action at once, or to ask the page first.
void MenuCommands::editCommand(EditCommand command) {
    switch (editStart(command, shell_.hasWorkbenchPage(), shell_.workbenchWindowIsKey())) {
    case EditStart::nothing:
        return;
    case EditStart::standardActionNow:
        // Copy and paste map to their own menu commands, and any other edit command arriving here
        // is sent as selectAll.
        shell_.standardAction(command == EditCommand::copy    ? MenuCommand::copy
                              : command == EditCommand::paste ? MenuCommand::paste
                                                              : MenuCommand::selectAll);
        return;
    case EditStart::askPage:
        break;
    }
    shell_.evaluateInPage(
        editCommandScript(command), [self = self_, command](std::optional<nlohmann::json> value) {
            MenuCommands* commands = *self;
            if (!commands) {
                return;
            }
            MenuShell& shell = commands->shell_;
            // The key window is read again when the answer arrives, since focus may have changed
            // while the page was evaluating.
            switch (editFallback(command, handledByPage(value), shell.workbenchWindowIsKey())) {
            case EditFallback::none:
                return;
            case EditFallback::workbenchUndo:
                // The workbench undo runs only while a main window exists; the bool selects redo.
                if (shell.hasMainWindow()) {
                    shell.workbenchUndo(command == EditCommand::redo);
                }
                return;
            case EditFallback::standardAction:
                shell.standardAction(command == EditCommand::copy    ? MenuCommand::copy
                                     : command == EditCommand::paste ? MenuCommand::paste
                                                                     : MenuCommand::selectAll);
                return;
            }
        });
}

void MenuCommands::menuWillOpen(bool isRecentProjectsMenu, const std::string& title) {
    // The File title is compared in the current language, so opening File or the submenu itself
    // starts a fresh fetch.
    if (opensRecentProjectsRefresh(isRecentProjectsMenu, title, appearance_.english())) {
        refreshRecentProjects();
    }
}

void MenuCommands::refreshRecentProjects() {
    // The shell reports a missing or late answer as none; decodeProjectList receives it as it is.
    shell_.fetch(projectListAddress(workbench_), recentProjectsTimeoutSeconds,
                 [self = self_](std::optional<std::string> body) {
                     MenuCommands* commands = *self;
                     if (!commands) {
                         return;
                     }
                     // The language at the moment the answer arrives.
                     commands->shell_.showRecentProjects(recentProjectEntries(
                         decodeProjectList(body), commands->appearance_.english()));
                 });
}

// The user hears a beep when the request cannot be parsed, when its path is not a folder or when
// no view bounds are known; otherwise the picker is anchored from the view bounds and the
// request's anchor.
void MenuCommands::showProjectSharing(const nlohmann::json& body) {
    auto request = parseShareRequest(body);
    if (!request || !shell_.isFolder(request->path)) {
        shell_.beep();
        return;
    }
    auto bounds = shell_.workbenchViewBounds();
    if (!bounds) {
        shell_.beep();
        return;
    }
    shell_.showSharingPicker(request->path, shareAnchor(*bounds, request->anchor));
}

} // namespace modaro::launcher
