/*
 * Maps each kind of script dialog to one answer. confirm reaches the user only when the page has a
 * window and is declined otherwise; leave-page confirmation is always accepted; alert and prompt
 * are left unanswered.
 */
#include "launcher/app/page_dialog_policy.hpp"

namespace modaro::launcher {

PageDialogAnswer answerPageDialog(PageDialog dialog, bool pageHasWindow) {
    switch (dialog) {
    case PageDialog::confirm:
        return pageHasWindow ? PageDialogAnswer::askUser : PageDialogAnswer::decline;
    case PageDialog::leavePageConfirm:
        return PageDialogAnswer::accept;
    case PageDialog::alert:
    case PageDialog::prompt:
        return PageDialogAnswer::leaveUnanswered;
    }
    // Reached only for a value outside the enumerators, where nothing is answered.
    return PageDialogAnswer::leaveUnanswered;
}

} // namespace modaro::launcher
