/*
 * Shows GTK file choosers as sheets and keeps each window's record of its one open sheet.
 * showFileChooser builds the dialog from a FileChooserRequest and joins a PendingChooser to three
 * handlers: the capture-phase key handler may take the whole selection on Return, the response
 * handler checks the result against the request's filter and answers, and the destroy handler
 * answers a cancel if nothing answered yet and frees the PendingChooser. attachSheet, detachSheet
 * and hasAttachedSheet keep the window's attached-sheet pointer, cleared when that sheet is
 * detached or destroyed.
 */
#include "launcher/gtk/file_choosers.hpp"

#include "common/gobject_ptr.hpp"
#include "launcher/cards/chooser_filter.hpp"

#include <algorithm>

namespace modaro::launcher {
namespace {

constexpr const char* attachedSheetKey = "modaro-attached-sheet";

// Shared by the response, key and destroy handlers and deleted with the destroy closure; done is
// emptied once used, so no more than one answer reaches the caller.
struct PendingChooser {
    std::function<void(std::optional<std::vector<std::string>>)> done;
    FileChooserRequest request;
    // The selection as it stood when Return took it, before the chooser saw the key.
    std::optional<std::vector<std::string>> taken;
};

void finish(PendingChooser* pending, std::optional<std::vector<std::string>> paths) {
    if (auto done = std::exchange(pending->done, nullptr)) {
        done(std::move(paths));
    }
}

// Local paths of the selected files; a file without a local path is skipped, so the list can be
// shorter than the selection.
std::vector<std::string> chosenPaths(GtkFileChooser* chooser) {
    std::vector<std::string> paths;
    auto files = GObjectPtr<GListModel>::adopt(gtk_file_chooser_get_files(chooser));
    for (guint i = 0; files && i < g_list_model_get_n_items(files.get()); ++i) {
        auto file = GObjectPtr<GFile>::adopt(G_FILE(g_list_model_get_item(files.get(), i)));
        if (GCharPtr path{g_file_get_path(file.get())}) {
            paths.emplace_back(path.get());
        }
    }
    return paths;
}

// Each path's content type is guessed from its name alone, with no data given, and
// choiceFitsFilter judges it with its folder flag and MIME type, empty when none is known. An
// empty list passes.
bool allFitFilter(const FileChooserRequest& request, const std::vector<std::string>& paths) {
    return std::ranges::all_of(paths, [&](const std::string& path) {
        GCharPtr type(g_content_type_guess(path.c_str(), nullptr, 0, nullptr));
        GCharPtr mime(type ? g_content_type_get_mime_type(type.get()) : nullptr);
        return choiceFitsFilter(request, path, g_file_test(path.c_str(), G_FILE_TEST_IS_DIR),
                                mime ? mime.get() : "");
    });
}

void onResponse(GtkDialog* dialog, int response, gpointer data) {
    auto* pending = static_cast<PendingChooser*>(data);
    std::optional<std::vector<std::string>> paths;
    if (response == GTK_RESPONSE_ACCEPT) {
        // A selection taken on Return wins over what the chooser holds now, since the key may have
        // changed it by then; taken is cleared so a later response reads the chooser afresh.
        paths = pending->taken ? std::move(pending->taken) : chosenPaths(GTK_FILE_CHOOSER(dialog));
        pending->taken.reset();
        if (!allFitFilter(pending->request, *paths)) {
            // A typed name the filter would not have listed: the chooser stays open.
            gtk_widget_error_bell(GTK_WIDGET(dialog));
            // The response is swallowed: done is kept and the dialog stays, so the user can pick
            // again.
            return;
        }
    }
    // The sheet is gone before its outcome is handled, so the next one may open.
    auto done = std::exchange(pending->done, nullptr);
    // Detached before destroy so the window's record is already clear when done opens another
    // sheet; the destroy handler then finds done empty and does not answer again.
    detachSheet(GTK_WINDOW(dialog));
    gtk_window_destroy(GTK_WINDOW(dialog));
    if (done) {
        done(std::move(paths));
    }
}

void addFilter(GtkFileChooser* chooser, const FileChooserRequest& request) {
    // With neither suffixes nor content types no filter is added, and the chooser lists
    // everything.
    if (request.suffixes.empty() && request.contentTypes.empty()) {
        return;
    }
    auto filter = GObjectPtr<GtkFileFilter>::adopt(gtk_file_filter_new());
    for (const auto& type : request.contentTypes) {
        gtk_file_filter_add_mime_type(filter.get(), type.c_str());
    }
    // Suffixes match in any case: cards write IMG_0001.CR3.
    for (const auto& suffix : request.suffixes) {
        gtk_file_filter_add_suffix(filter.get(), suffix.c_str());
    }
    gtk_file_filter_set_name(filter.get(), request.title.c_str());
    gtk_file_chooser_add_filter(chooser, filter.get());
    // Added and also selected, so the chooser opens listing only matching files under the
    // request's title.
    gtk_file_chooser_set_filter(chooser, filter.get());
}

// True while the focus is in an editable field, such as the typed-name entry.
bool typingText(GtkWindow* dialog) {
    GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(dialog));
    return focus && GTK_IS_EDITABLE(focus);
}

// Seen before the chooser's list: GTK's list answers Return by activating the row
// under the focus alone.
gboolean onKeyPressed(GtkEventControllerKey* controller, guint key, guint, GdkModifierType,
                      gpointer data) {
    // Only the three Return keys are handled; every other key goes on to the chooser.
    if (key != GDK_KEY_Return && key != GDK_KEY_KP_Enter && key != GDK_KEY_ISO_Enter) {
        return FALSE;
    }
    auto* dialog = GTK_WINDOW(gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(controller)));
    auto selection = chosenPaths(GTK_FILE_CHOOSER(dialog));
    // returnTakesWholeSelection decides from the count and whether text is being typed; when it
    // declines, Return goes on to GTK unchanged.
    if (!returnTakesWholeSelection(selection.size(), typingText(dialog))) {
        return FALSE;
    }
    static_cast<PendingChooser*>(data)->taken = std::move(selection);
    // The selection is stored before the response so onResponse uses it; TRUE keeps the list from
    // acting on the focused row.
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
    return TRUE;
}

} // namespace

void attachSheet(GtkWindow* window, GtkWindow* sheet) {
    // The sheet is recorded without a reference; the destroy handler below clears the record.
    g_object_set_data(G_OBJECT(window), attachedSheetKey, sheet);
    // The window may go first (the sheet goes with it); only a live window is told.
    auto* weakWindow = new GWeakRef;
    // A weak reference, so the handler never touches a window that has gone first.
    g_weak_ref_init(weakWindow, window);
    g_signal_connect_data(
        sheet, "destroy", G_CALLBACK(+[](GtkWidget* gone, gpointer data) {
            auto* ref = static_cast<GWeakRef*>(data);
            if (GObject* owner = G_OBJECT(g_weak_ref_get(ref))) {
                // Cleared only if the record still names this sheet; a newer sheet attached since
                // keeps its entry.
                if (g_object_get_data(owner, attachedSheetKey) == gone) {
                    g_object_set_data(owner, attachedSheetKey, nullptr);
                }
                g_object_unref(owner);
            }
        }),
        weakWindow,
        [](gpointer data, GClosure*) {
            auto* ref = static_cast<GWeakRef*>(data);
            g_weak_ref_clear(ref);
            delete ref;
        },
        GConnectFlags{});
}

bool hasAttachedSheet(GtkWindow* window) {
    return window && g_object_get_data(G_OBJECT(window), attachedSheetKey) != nullptr;
}

void detachSheet(GtkWindow* sheet) {
    // The owner is found through transient-for, the parent the dialog was made with.
    GtkWindow* window = gtk_window_get_transient_for(sheet);
    if (window && g_object_get_data(G_OBJECT(window), attachedSheetKey) == sheet) {
        g_object_set_data(G_OBJECT(window), attachedSheetKey, nullptr);
    }
}

GtkWindow* showFileChooser(GtkWindow* parent, const FileChooserRequest& request,
                           std::function<void(std::optional<std::vector<std::string>>)> done) {
    // Folder requests use GTK's folder picker; every other Select value opens files.
    GtkFileChooserAction action = request.select == FileChooserRequest::Select::folders
                                      ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                      : GTK_FILE_CHOOSER_ACTION_OPEN;
    GtkWidget* dialog = gtk_file_chooser_dialog_new(
        request.title.c_str(), parent, action, request.cancelLabel.c_str(), GTK_RESPONSE_CANCEL,
        request.acceptLabel.c_str(), GTK_RESPONSE_ACCEPT, nullptr);
    GtkWindow* window = GTK_WINDOW(dialog);
    gtk_window_set_modal(window, TRUE);
    gtk_window_set_destroy_with_parent(window, TRUE);
    gtk_window_set_default_size(window, 900, 600);
    // Accept is the default response, so activating the name field accepts.
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_file_chooser_set_select_multiple(chooser, request.multiple);
    if (action == GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER) {
        gtk_file_chooser_set_create_folders(chooser, request.createFolders);
    }
    if (request.startFolder) {
        auto folder = GObjectPtr<GFile>::adopt(g_file_new_for_path(request.startFolder->c_str()));
        // A folder that cannot be opened leaves GTK's own starting place.
        gtk_file_chooser_set_current_folder(chooser, folder.get(), nullptr);
    }
    addFilter(chooser, request);
    // A request's message goes above the chooser, wrapped and left-aligned.
    if (!request.message.empty()) {
        GtkWidget* label = gtk_label_new(request.message.c_str());
        gtk_label_set_wrap(GTK_LABEL(label), TRUE);
        gtk_label_set_xalign(GTK_LABEL(label), 0);
        gtk_widget_set_margin_start(label, 12);
        gtk_widget_set_margin_end(label, 12);
        gtk_widget_set_margin_top(label, 8);
        gtk_widget_set_margin_bottom(label, 4);
        gtk_box_prepend(GTK_BOX(gtk_dialog_get_content_area(GTK_DIALOG(dialog))), label);
    }
    auto* pending = new PendingChooser{std::move(done), request, std::nullopt};
    g_signal_connect(dialog, "response", G_CALLBACK(onResponse), pending);
    GtkEventController* keys = gtk_event_controller_key_new();
    // The capture phase lets onKeyPressed see Return before the list inside the dialog does.
    gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
    g_signal_connect(keys, "key-pressed", G_CALLBACK(onKeyPressed), pending);
    gtk_widget_add_controller(dialog, keys);
    // Gone without an answer (its window closed): a cancel, reported once.
    g_signal_connect_data(
        dialog, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
            // After onResponse has answered, done is empty and this does nothing; otherwise the
            // caller hears nullopt, as for Cancel.
            finish(static_cast<PendingChooser*>(data), std::nullopt);
        }),
        pending, [](gpointer data, GClosure*) { delete static_cast<PendingChooser*>(data); },
        GConnectFlags{});
    gtk_window_present(window);
    return window;
}

} // namespace modaro::launcher
