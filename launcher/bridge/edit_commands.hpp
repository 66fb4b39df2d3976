#pragma once

#include <optional>
#include <string>

namespace modaro::launcher {

// The Edit menu's commands that the page is offered first.
enum class EditCommand { undo, redo, copy, paste, selectAll };

// The page's hook for the command (form A).
std::string editCommandScript(EditCommand command);

// What happens when the command is chosen. Undo and redo ask the page whenever it is
// there (nothing happens without it); copy, paste and select all ask it only while
// the workbench window has the keyboard, and otherwise act on the focused window.
enum class EditStart { askPage, standardActionNow, nothing };
EditStart editStart(EditCommand command, bool hasWorkbenchPage, bool workbenchWindowIsKey);

// What happens once the page has answered. Undo and redo fall back on the workbench
// window's own undo; the others on the standard action, and only when the workbench
// window still has the keyboard.
enum class EditFallback { none, workbenchUndo, standardAction };
EditFallback editFallback(EditCommand command, bool handledByPage, bool workbenchWindowStillKey);

} // namespace modaro::launcher
