#pragma once

#include "print/cairo/photo_print_view.hpp"
#include "print/run_outcome.hpp"

#include <gtk/gtk.h>
#include <string>

namespace modaro::print {

struct PrintDialogResult {
    DialogOutcome outcome;
    std::string printerName; // the queue the dialog ended on
};

// Shows GTK's print dialog modally for the view's pages with these settings and page
// setup, and prints when the user confirms. For a job with an actual size, a confirmed
// paper that does not fit it is refused before any page is produced, so nothing reaches
// the printer.
// While pages are drawn, a window titled with the job's title shows "Printing N of M" in
// the message language and offers to cancel.
PrintDialogResult runPrintDialog(PhotoPrintView& view, GtkPrintSettings* settings,
                                 GtkPageSetup* pageSetup, const std::string& jobTitle,
                                 Language language);

} // namespace modaro::print
