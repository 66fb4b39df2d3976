/*
 * Shows a modal GTK save chooser, starting in a given folder with a suggested name, and reports
 * the chosen path or none through a callback. The callback sits in a heap PendingSave shared by
 * the response and destroy handlers. Whichever runs first takes it out, so it runs at most once.
 * The destroy closure frees the PendingSave.
 */
#include "launcher/gtk/save_dialog.hpp"

#include "common/gobject_ptr.hpp"
#include "launcher/gtk/file_choosers.hpp"

namespace modaro::launcher {
namespace {

// Shared by both signal handlers; an empty done marks that the answer was already given.
struct PendingSave {
    std::function<void(std::optional<std::string>)> done;
};

// The chosen file may be missing, or may have no local path (a non-native location), and both give
// none.
std::optional<std::string> chosenPath(GtkFileChooser* chooser) {
    auto file = GObjectPtr<GFile>::adopt(gtk_file_chooser_get_file(chooser));
    GCharPtr chosen(file ? g_file_get_path(file.get()) : nullptr);
    return chosen ? std::optional<std::string>(chosen.get()) : std::nullopt;
}

void onResponse(GtkDialog* dialog, int response, gpointer data) {
    std::optional<std::string> path;
    if (response == GTK_RESPONSE_ACCEPT) {
        path = chosenPath(GTK_FILE_CHOOSER(dialog));
    }
    // done is taken out before the destroy below, so the onDestroy that the destroy triggers finds
    // it empty and does not answer a second time with none.
    auto done = std::exchange(static_cast<PendingSave*>(data)->done, nullptr);
    detachSheet(GTK_WINDOW(dialog));
    // This can free pending through the destroy notify; done and path are locals by now, so they
    // are still usable afterwards.
    gtk_window_destroy(GTK_WINDOW(dialog));
    if (done) {
        done(std::move(path));
    }
}

// Reached without an earlier response, for example when the dialog goes with its parent, and
// answers none.
void onDestroy(GtkWidget*, gpointer data) {
    if (auto done = std::exchange(static_cast<PendingSave*>(data)->done, nullptr)) {
        done(std::nullopt);
    }
}

} // namespace

void showSaveDialog(GtkWindow* parent, const SaveDialogTexts& texts, const std::string& folder,
                    const std::string& name, std::function<void(std::optional<std::string>)> done) {
    GtkWidget* dialog = gtk_file_chooser_dialog_new(
        texts.title.c_str(), parent, GTK_FILE_CHOOSER_ACTION_SAVE, texts.cancelLabel.c_str(),
        GTK_RESPONSE_CANCEL, texts.acceptLabel.c_str(), GTK_RESPONSE_ACCEPT, nullptr);
    GtkWindow* window = GTK_WINDOW(dialog);
    gtk_window_set_modal(window, TRUE);
    gtk_window_set_destroy_with_parent(window, TRUE);
    gtk_window_set_default_size(window, 900, 600);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
    auto start = GObjectPtr<GFile>::adopt(g_file_new_for_path(folder.c_str()));
    gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog), start.get(), nullptr);
    gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(dialog), name.c_str());
    auto* pending = new PendingSave{std::move(done)};
    g_signal_connect(dialog, "response", G_CALLBACK(onResponse), pending);
    // pending is deleted when the destroy handler is disconnected, which happens when the dialog
    // is finalized, after both handlers are done with it.
    g_signal_connect_data(
        dialog, "destroy", G_CALLBACK(onDestroy), pending,
        [](gpointer data, GClosure*) { delete static_cast<PendingSave*>(data); }, GConnectFlags{});
    // Without a parent the dialog is shown as a free window.
    if (parent) {
        attachSheet(parent, window);
    }
    gtk_window_present(window);
}

} // namespace modaro::launcher
