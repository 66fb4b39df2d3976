#include "print/gtk/print_dialog.hpp"

#include "common/gobject_ptr.hpp"
#include "common/gtk/raise_when_shown.hpp"
#include "print/exact_paper.hpp"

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

struct DialogState {
    PhotoPrintView* view = nullptr;
    bool previewed = false;
    bool rejectedPaper = false;
};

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

void onDrawPage(GtkPrintOperation* operation, GtkPrintContext* context, int pageNumber,
                gpointer data) {
    auto* state = static_cast<DialogState*>(data);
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

gboolean onPreview(GtkPrintOperation*, GtkPrintOperationPreview*, GtkPrintContext*, GtkWindow*,
                   gpointer data) {
    static_cast<DialogState*>(data)->previewed = true;
    return FALSE; // GTK shows its own preview
}

} // namespace

PrintDialogResult runPrintDialog(PhotoPrintView& view, GtkPrintSettings* settings,
                                 GtkPageSetup* pageSetup, const std::string& jobTitle) {
    DialogState state{&view};
    auto operation = GObjectPtr<GtkPrintOperation>::adopt(gtk_print_operation_new());
    GtkPrintOperation* op = operation.get();
    gtk_print_operation_set_print_settings(op, settings);
    gtk_print_operation_set_default_page_setup(op, pageSetup);
    gtk_print_operation_set_job_name(op, jobTitle.c_str());
    gtk_print_operation_set_n_pages(op, view.pageCount());
    gtk_print_operation_set_use_full_page(op, TRUE);
    gtk_print_operation_set_unit(op, GTK_UNIT_POINTS);
    gtk_print_operation_set_embed_page_setup(op, TRUE);
    gtk_print_operation_set_show_progress(op, TRUE);
    g_signal_connect(op, "begin-print", G_CALLBACK(onBeginPrint), &state);
    g_signal_connect(op, "draw-page", G_CALLBACK(onDrawPage), &state);
    g_signal_connect(op, "preview", G_CALLBACK(onPreview), &state);

    GtkPrintOperationResult result;
    {
        // The dialog, or an alert of its own above it, comes to the front once shown.
        RaiseWhenShown raiser(printDialogWindow,
                              [](GtkWindow* window) { gtk_window_set_keep_above(window, TRUE); });
        result =
            gtk_print_operation_run(op, GTK_PRINT_OPERATION_ACTION_PRINT_DIALOG, nullptr, nullptr);
    }

    PrintDialogResult outcome;
    outcome.outcome.applied = result == GTK_PRINT_OPERATION_RESULT_APPLY;
    outcome.outcome.previewed = state.previewed;
    outcome.outcome.rejectedPaper = state.rejectedPaper;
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
