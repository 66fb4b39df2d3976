/*
 * Decides how Edit menu commands reach the workbench page. editCommandScript builds the call to
 * the page's hook, editStart chooses whether to ask the page first, and editFallback decides what
 * runs when the page did not handle the command.
 */
#include "launcher/bridge/edit_commands.hpp"

#include "launcher/app/page_scripts.hpp"

namespace modaro::launcher {
namespace {

bool isHistory(EditCommand command) {
    return command == EditCommand::undo || command == EditCommand::redo;
}

} // namespace

std::string editCommandScript(EditCommand command) {
    switch (command) {
    case EditCommand::undo:
        // Undo and redo share one hook and are told apart by the word passed; copy and paste
        // likewise share the photo clipboard hook.
        return *commandHookCallWithWord("modaroHistoryCommand", "undo");
    case EditCommand::redo:
        return *commandHookCallWithWord("modaroHistoryCommand", "redo");
    case EditCommand::copy:
        return *commandHookCallWithWord("modaroPhotoClipboard", "copy");
    case EditCommand::paste:
        return *commandHookCallWithWord("modaroPhotoClipboard", "paste");
    case EditCommand::selectAll:
        break;
    }
    // Select all calls its own hook with no word.
    return commandHookCall("modaroSelectAll");
}

EditStart editStart(EditCommand command, bool hasWorkbenchPage, bool workbenchWindowIsKey) {
    if (isHistory(command)) {
        // Undo and redo ask the page even when another window has the keyboard.
        return hasWorkbenchPage ? EditStart::askPage : EditStart::nothing;
    }
    return hasWorkbenchPage && workbenchWindowIsKey ? EditStart::askPage
                                                    : EditStart::standardActionNow;
}

EditFallback editFallback(EditCommand command, bool handledByPage, bool workbenchWindowStillKey) {
    if (handledByPage) {
        return EditFallback::none;
    }
    if (isHistory(command)) {
        return EditFallback::workbenchUndo;
    }
    // Example: a copy the page declined after a preview window took the keyboard does nothing.
    return workbenchWindowStillKey ? EditFallback::standardAction : EditFallback::none;
}

} // namespace modaro::launcher
