/*
 * Answers a WebKit script dialog with the core's page-dialog policy. WebKit's four dialog types
 * are mapped onto the core's kinds, together with whether the view has a window. The policy then
 * either sets the confirm result at once, leaves the dialog alone, or asks the user in a question
 * sheet that answers the dialog later.
 */
#include "launcher/gtk/page_confirms.hpp"

#include "launcher/app/navigation_policy.hpp"
#include "launcher/app/page_dialog_policy.hpp"
#include "launcher/gtk/card_import_dialogs.hpp"
#include "launcher/gtk/file_choosers.hpp"
#include "launcher/gtk/web_view_window.hpp"

namespace modaro::launcher {
namespace {

// Only this response confirms the page's question; every other response, including a dismissal,
// declines it.
constexpr int firstButton = 1000;

PageDialog kindOf(WebKitScriptDialog* dialog) {
    switch (webkit_script_dialog_get_dialog_type(dialog)) {
    case WEBKIT_SCRIPT_DIALOG_ALERT:
        return PageDialog::alert;
    case WEBKIT_SCRIPT_DIALOG_CONFIRM:
        return PageDialog::confirm;
    case WEBKIT_SCRIPT_DIALOG_PROMPT:
        return PageDialog::prompt;
    case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM:
        return PageDialog::leavePageConfirm;
    }
    // This is reached only for a type value outside the four cases above.
    return PageDialog::alert;
}

void askUser(GtkWindow* window, WebKitScriptDialog* dialog) {
    // Keeps the dialog alive past this handler. The response callback closes it and drops this
    // reference, so that callback has to run exactly once.
    webkit_script_dialog_ref(dialog);
    // Both buttons read the same in either language.
    GtkWindow* question = showQuestion(
        window, confirmMessageShown(webkit_script_dialog_get_message(dialog)), "", {"确定", "取消"},
        GTK_MESSAGE_QUESTION, [dialog](int response) {
            webkit_script_dialog_confirm_set_confirmed(dialog, response == firstButton);
            webkit_script_dialog_close(dialog);
            webkit_script_dialog_unref(dialog);
        });
    attachSheet(window, question);
}

} // namespace

void answerPageDialog(WebKitWebView* view, WebKitScriptDialog* dialog) {
    GtkWindow* window = windowOf(view);
    // Passing false tells the policy that no sheet can be shown, because the view has no window.
    switch (answerPageDialog(kindOf(dialog), window != nullptr)) {
    case PageDialogAnswer::askUser:
        askUser(window, dialog);
        return;
    case PageDialogAnswer::accept:
        webkit_script_dialog_confirm_set_confirmed(dialog, TRUE);
        return;
    case PageDialogAnswer::decline:
        webkit_script_dialog_confirm_set_confirmed(dialog, FALSE);
        return;
    // Nothing is set on the dialog.
    case PageDialogAnswer::leaveUnanswered:
        return;
    }
}

} // namespace modaro::launcher
