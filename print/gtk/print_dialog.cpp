#include "print/gtk/print_dialog.hpp"

#include "common/cairo_ptr.hpp"
#include "common/gobject_ptr.hpp"
#include "common/gtk/raise_when_shown.hpp"
#include "print/exact_paper.hpp"

#include <algorithm>

namespace modaro::print {
namespace {

// The print dialog among the program's windows: the modal one, else the first visible.
GtkWindow* printDialogWindow() {
    GList* toplevels = gtk_window_list_toplevels();
    GtkWindow* modal = nullptr;
    GtkWindow* firstVisible = nullptr;
    for (GList* item = toplevels; item; item = item->next) {
        auto* window = GTK_WINDOW(item->data);
        if (!gtk_widget_get_visible(GTK_WIDGET(window))) {
            continue;
        }
        if (!modal && gtk_window_get_modal(window)) {
            modal = window;
        }
        if (!firstVisible) {
            firstVisible = window;
        }
    }
    g_list_free(toplevels);
    return modal ? modal : firstVisible;
}

// GTK's own progress window has no title, is sized to its text and counts pages without
// the total; this one shows the job's title and "Printing N of M".
struct ProgressWindow {
    GtkWidget* window = nullptr; // owned by GTK's toplevel list until destroyed
    GtkWidget* label = nullptr;
    GtkWidget* bar = nullptr;
};

struct DialogState {
    PhotoPrintView* view = nullptr;
    std::string title;
    Language language = Language::english;
    ProgressWindow progress;
    bool previewed = false;
    bool previewUnavailable = false;
    bool rejectedPaper = false;
    CairoPtr previewContext; // a stand-in for pages nobody will see
};

// GTK hands its preview to the program of gtk-print-preview-command, else to the desktop's
// PDF viewer. With neither it would leave the preview and its settings in the temporary
// folder, and the user would see nothing.
bool previewerAvailable() {
    gchar* rawCommand = nullptr;
    g_object_get(gtk_settings_get_default(), "gtk-print-preview-command", &rawCommand, nullptr);
    GCharPtr command(rawCommand);
    gchar** argv = nullptr;
    if (command && g_shell_parse_argv(command.get(), nullptr, &argv, nullptr)) {
        GCharPtr program(argv[0] ? g_find_program_in_path(argv[0]) : nullptr);
        g_strfreev(argv);
        if (program) {
            return true;
        }
    }
    auto viewer =
        GObjectPtr<GAppInfo>::adopt(g_app_info_get_default_for_type("application/pdf", FALSE));
    return bool(viewer);
}

double dialogScale(GtkPrintOperation* operation) {
    GtkPrintSettings* settings = gtk_print_operation_get_print_settings(operation);
    return settings ? gtk_print_settings_get_scale(settings) / 100.0 : 1.0;
}

// The paper, reachable area and scale the dialog confirmed, as the layout sees them.
PrintGeometry geometryOf(GtkPrintContext* context, GtkPrintOperation* operation) {
    GtkPageSetup* setup = gtk_print_context_get_page_setup(context);
    const Size paper{gtk_page_setup_get_paper_width(setup, GTK_UNIT_POINTS),
                     gtk_page_setup_get_paper_height(setup, GTK_UNIT_POINTS)};
    Margins margins;
    if (!gtk_print_context_get_hard_margins(context, &margins.top, &margins.bottom, &margins.left,
                                            &margins.right)) {
        margins = {};
    }
    const GtkPageOrientation orientation = gtk_page_setup_get_orientation(setup);
    const bool landscape = orientation == GTK_PAGE_ORIENTATION_LANDSCAPE ||
                           orientation == GTK_PAGE_ORIENTATION_REVERSE_LANDSCAPE;
    return {
        paper,
        imageableBounds(paper, marginsForOrientation(margins, landscape ? Orientation::landscape
                                                                        : Orientation::portrait)),
        dialogScale(operation)};
}

void showProgress(DialogState& state, GtkPrintOperation* operation) {
    if (state.progress.window) {
        return;
    }
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), state.title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(window), 400, -1);
    gtk_window_set_resizable(GTK_WINDOW(window), FALSE);
    gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
    gtk_window_set_keep_above(GTK_WINDOW(window), TRUE);
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
    gtk_container_set_border_width(GTK_CONTAINER(box), 18);
    GtkWidget* label = gtk_label_new(nullptr);
    gtk_label_set_xalign(GTK_LABEL(label), 0.0f);
    GtkWidget* bar = gtk_progress_bar_new();
    GtkWidget* cancel = gtk_button_new_with_mnemonic(g_dgettext("gtk30", "_Cancel"));
    gtk_widget_set_halign(cancel, GTK_ALIGN_END);
    g_signal_connect_swapped(cancel, "clicked", G_CALLBACK(gtk_print_operation_cancel), operation);
    gtk_box_pack_start(GTK_BOX(box), label, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), bar, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), cancel, FALSE, FALSE, 0);
    gtk_container_add(GTK_CONTAINER(window), box);
    // Closing the window cancels, as its button does.
    g_signal_connect_swapped(window, "delete-event", G_CALLBACK(gtk_print_operation_cancel),
                             operation);
    g_signal_connect(window, "delete-event", G_CALLBACK(gtk_true), nullptr);
    state.progress = {window, label, bar};
    gtk_widget_show_all(window);
}

void updateProgress(DialogState& state, int pageNumber) {
    if (!state.progress.window) {
        return;
    }
    const int count = std::max(1, state.view->pageCount());
    gtk_label_set_text(GTK_LABEL(state.progress.label),
                       printingProgressText(pageNumber + 1, count, state.language).c_str());
    gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(state.progress.bar),
                                  double(pageNumber + 1) / count);
}

void closeProgress(DialogState& state) {
    if (state.progress.window) {
        gtk_widget_destroy(state.progress.window);
        state.progress = {};
    }
}

void onBeginPrint(GtkPrintOperation* operation, GtkPrintContext* context, gpointer data) {
    auto* state = static_cast<DialogState*>(data);
    gtk_print_operation_set_n_pages(operation, state->view->pageCount());
    const auto& actualSize = state->view->actualSize();
    if (!actualSize || state->previewed) {
        return;
    }
    // The confirmed paper is known only now; after the run the job would already be sent.
    const PrintGeometry geometry = geometryOf(context, operation);
    if (!acceptsExactPaper(geometry.paperSize, geometry.scale, *actualSize)) {
        state->rejectedPaper = true;
        gtk_print_operation_cancel(operation);
        return;
    }
    if (GtkPrintSettings* settings = gtk_print_operation_get_print_settings(operation)) {
        gtk_print_settings_set_scale(settings, 100.0);
    }
}

void onBeginDrawing(GtkPrintOperation* operation, GtkPrintContext*, gpointer data) {
    auto* state = static_cast<DialogState*>(data);
    if (!state->rejectedPaper) {
        showProgress(*state, operation);
        updateProgress(*state, 0);
    }
}

void onEndPrint(GtkPrintOperation*, GtkPrintContext*, gpointer data) {
    closeProgress(*static_cast<DialogState*>(data));
}

void onDrawPage(GtkPrintOperation* operation, GtkPrintContext* context, int pageNumber,
                gpointer data) {
    auto* state = static_cast<DialogState*>(data);
    updateProgress(*state, pageNumber);
    const PrintGeometry geometry = geometryOf(context, operation);
    // GTK has already scaled the context by the dialog's scale; the band starts at the
    // printable area's corner on the sheet.
    const double scale = effectiveScale(geometry.scale);
    const Point origin = state->view->bandOriginOnSheet(geometry);
    cairo_t* cr = gtk_print_context_get_cairo_context(context);
    cairo_save(cr);
    cairo_translate(cr, origin.x / scale, origin.y / scale);
    state->view->drawPage(cr, pageNumber, geometry);
    cairo_restore(cr);
}

void endPreviewAtOnce(GtkPrintOperationPreview* preview, GtkPrintContext*, gpointer) {
    gtk_print_operation_preview_end_preview(preview);
}

gboolean onPreview(GtkPrintOperation*, GtkPrintOperationPreview* preview, GtkPrintContext* context,
                   GtkWindow*, gpointer data) {
    auto* state = static_cast<DialogState*>(data);
    state->previewed = true;
    if (previewerAvailable()) {
        return FALSE; // GTK shows its own preview
    }
    // Taken over, so that GTK writes no files: the preview ends before any page is drawn,
    // and the run reports that nothing could show it.
    state->previewUnavailable = true;
    CairoSurfacePtr surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1));
    state->previewContext.reset(cairo_create(surface.get()));
    gtk_print_context_set_cairo_context(context, state->previewContext.get(), 72, 72);
    g_signal_connect(preview, "ready", G_CALLBACK(endPreviewAtOnce), nullptr);
    return TRUE;
}

} // namespace

PrintDialogResult runPrintDialog(PhotoPrintView& view, GtkPrintSettings* settings,
                                 GtkPageSetup* pageSetup, const std::string& jobTitle,
                                 Language language) {
    DialogState state{&view, jobTitle, language};
    auto operation = GObjectPtr<GtkPrintOperation>::adopt(gtk_print_operation_new());
    GtkPrintOperation* op = operation.get();
    gtk_print_operation_set_print_settings(op, settings);
    gtk_print_operation_set_default_page_setup(op, pageSetup);
    gtk_print_operation_set_job_name(op, jobTitle.c_str());
    gtk_print_operation_set_n_pages(op, view.pageCount());
    gtk_print_operation_set_use_full_page(op, TRUE);
    gtk_print_operation_set_unit(op, GTK_UNIT_POINTS);
    gtk_print_operation_set_embed_page_setup(op, TRUE);
    gtk_print_operation_set_show_progress(op, FALSE); // ours instead, see ProgressWindow
    g_signal_connect(op, "begin-print", G_CALLBACK(onBeginPrint), &state);
    g_signal_connect_after(op, "begin-print", G_CALLBACK(onBeginDrawing), &state);
    g_signal_connect(op, "end-print", G_CALLBACK(onEndPrint), &state);
    g_signal_connect(op, "draw-page", G_CALLBACK(onDrawPage), &state);
    g_signal_connect(op, "preview", G_CALLBACK(onPreview), &state);

    GtkPrintOperationResult result;
    GError* rawError = nullptr;
    {
        // The dialog, or an alert of its own above it, comes to the front once shown.
        RaiseWhenShown raiser(printDialogWindow,
                              [](GtkWindow* window) { gtk_window_set_keep_above(window, TRUE); });
        result = gtk_print_operation_run(op, GTK_PRINT_OPERATION_ACTION_PRINT_DIALOG, nullptr,
                                         &rawError);
    }
    GErrorPtr error(rawError);
    closeProgress(state);

    PrintDialogResult outcome;
    outcome.outcome.applied = result == GTK_PRINT_OPERATION_RESULT_APPLY;
    outcome.outcome.previewed = state.previewed;
    outcome.outcome.previewUnavailable = state.previewUnavailable;
    outcome.outcome.rejectedPaper = state.rejectedPaper;
    if (result == GTK_PRINT_OPERATION_RESULT_ERROR) {
        // Print to File into a folder that cannot be written ends here, as does a job
        // the print system refused.
        outcome.outcome.failed = true;
        outcome.outcome.failure = error ? error->message : "";
    }
    if (GtkPrintSettings* used = gtk_print_operation_get_print_settings(op)) {
        // The file printer names its target here; CUPS queues never do.
        outcome.outcome.savedToFile =
            gtk_print_settings_get(used, GTK_PRINT_SETTINGS_OUTPUT_URI) != nullptr;
        const char* printer = gtk_print_settings_get_printer(used);
        outcome.printerName = printer ? printer : "";
    }
    return outcome;
}

} // namespace modaro::print
