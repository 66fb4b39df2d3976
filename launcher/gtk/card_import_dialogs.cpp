/*
 * Builds GTK message dialogs whose buttons answer 1000 upward, and shows the workbench window's
 * import sheets through them and through the file chooser. showQuestion owns a PendingQuestion
 * holding the callback; the response handler and the destroy handler each take it with
 * std::exchange, so whichever runs first answers and the other finds nothing. WorkbenchSheets
 * looks up the main window on every call, answers at once as cancelled or dismissed when there is
 * none, and otherwise records the new dialog as that window's attached sheet.
 */
#include "launcher/gtk/card_import_dialogs.hpp"

#include "common/unicode_text.hpp"
#include "launcher/gtk/file_choosers.hpp"

namespace modaro::launcher {
namespace {

// Shared by both signal handlers and freed with the destroy handler's closure, so it lives until
// the dialog itself is gone.
struct PendingQuestion {
    std::function<void(int)> done;
};

} // namespace

GtkWindow* showQuestion(GtkWindow* parent, const std::string& message,
                        const std::string& informative, const std::vector<std::string>& buttons,
                        GtkMessageType type, std::function<void(int)> done) {
    GtkWidget* dialog = gtk_message_dialog_new(
        parent, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT), type,
        GTK_BUTTONS_NONE, "%s", message.c_str());
    if (!informative.empty()) {
        gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s",
                                                 informative.c_str());
    }
    // The window title repeats the message, passed through shortenedText with a limit of 80.
    gtk_window_set_title(GTK_WINDOW(dialog), shortenedText(message, 80).c_str());
    // A word longer than the line (a path, a run of letters) breaks between letters
    // instead of widening the dialog past the screen.
    GtkWidget* area = gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(dialog));
    for (GtkWidget* child = gtk_widget_get_first_child(area); child;
         child = gtk_widget_get_next_sibling(child)) {
        if (GTK_IS_LABEL(child)) {
            gtk_label_set_wrap(GTK_LABEL(child), TRUE);
            gtk_label_set_wrap_mode(GTK_LABEL(child), PANGO_WRAP_WORD_CHAR);
            gtk_label_set_max_width_chars(GTK_LABEL(child), 60);
        }
    }
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        // Button i answers 1000 + i, so the third button answers 1002; these stay clear of GTK's
        // negative response codes.
        gtk_dialog_add_button(GTK_DIALOG(dialog), buttons[i].c_str(), 1000 + static_cast<int>(i));
    }
    // The first button is the default one, as Return answers it.
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), 1000);
    auto* pending = new PendingQuestion{std::move(done)};
    g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkDialog* d, int response, gpointer data) {
                         // done is taken before the dialog is destroyed: destroying emits destroy,
                         // whose handler then finds nullptr and does not answer a second time with
                         // GTK_RESPONSE_DELETE_EVENT.
                         auto done =
                             std::exchange(static_cast<PendingQuestion*>(data)->done, nullptr);
                         gtk_window_destroy(GTK_WINDOW(d));
                         if (done) {
                             done(response);
                         }
                     }),
                     pending);
    g_signal_connect_data(
        dialog, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
            // Reached with done still set only when the dialog goes without a response signal, for
            // example with its parent window; the caller then hears GTK_RESPONSE_DELETE_EVENT.
            if (auto done = std::exchange(static_cast<PendingQuestion*>(data)->done, nullptr)) {
                done(GTK_RESPONSE_DELETE_EVENT);
            }
        }),
        pending, [](gpointer data, GClosure*) { delete static_cast<PendingQuestion*>(data); },
        GConnectFlags{});
    gtk_window_present(GTK_WINDOW(dialog));
    return GTK_WINDOW(dialog);
}

bool WorkbenchSheets::hasAttachedSheet() const {
    return modaro::launcher::hasAttachedSheet(windows_.mainWindow());
}

void WorkbenchSheets::presentMainWindow() {
    if (GtkWindow* window = windows_.mainWindow()) {
        gtk_window_present(window);
    }
}

void WorkbenchSheets::chooseFiles(
    const FileChooserRequest& request,
    std::function<void(std::optional<std::vector<std::string>>)> done) {
    GtkWindow* window = windows_.mainWindow();
    if (!window) {
        // With no window to attach to, the chooser counts as cancelled and done runs before
        // chooseFiles returns.
        done(std::nullopt);
        return;
    }
    attachSheet(window, showFileChooser(window, request, std::move(done)));
}

void WorkbenchSheets::ask(const Question& question, std::function<void(int)> done) {
    GtkWindow* window = windows_.mainWindow();
    if (!window) {
        // The question is not shown; it answers as closed at once.
        done(GTK_RESPONSE_DELETE_EVENT);
        return;
    }
    attachSheet(window, showQuestion(window, question.message, question.informative,
                                     question.buttons, GTK_MESSAGE_QUESTION, std::move(done)));
}

void WorkbenchSheets::alert(const std::string& message, const std::string& informative,
                            const std::string& buttonLabel, std::function<void()> dismissed) {
    GtkWindow* window = windows_.mainWindow();
    if (!window) {
        // The alert is not shown; dismissed runs at once.
        dismissed();
        return;
    }
    // The alert's single button and every other way of closing it end in dismissed; the response
    // code is dropped.
    attachSheet(window,
                showQuestion(window, message, informative, {buttonLabel}, GTK_MESSAGE_WARNING,
                             [dismissed = std::move(dismissed)](int) { dismissed(); }));
}

} // namespace modaro::launcher
