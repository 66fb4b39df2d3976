#pragma once

namespace modaro::launcher {

// The dialogs a page's script can ask for.
enum class PageDialog { alert, confirm, prompt, leavePageConfirm };

// What becomes of one: the user is asked, it is answered at once without a word, or
// it is left unanswered (an alert shows nothing, a prompt returns nothing).
enum class PageDialogAnswer { askUser, accept, decline, leaveUnanswered };

// Only confirm() reaches the user, and only from a page in a window; leaving a page
// is never held up by it.
PageDialogAnswer answerPageDialog(PageDialog dialog, bool pageHasWindow);

} // namespace modaro::launcher
