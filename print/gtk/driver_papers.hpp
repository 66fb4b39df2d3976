#pragma once

#include "common/gobject_ptr.hpp"
#include "print/cups/cups_printers.hpp"
#include "print/paper_setup.hpp"

#include <gtk/gtk.h>
#include <memory>
#include <optional>
#include <vector>

namespace modaro::print {

struct PaperSizeDeleter {
    void operator()(GtkPaperSize* size) const { gtk_paper_size_free(size); }
};
using PaperSizePtr = std::unique_ptr<GtkPaperSize, PaperSizeDeleter>;

// A queue's papers with the size the print dialog lays out and spools each one at.
// GTK gives a driver paper with a standard name its standard size: Gutenprint's SELPHY
// "Postcard" is 299.52 x 449.28 pt in the PPD (bleed included), yet it is spooled as the
// 100 x 148 mm page its name stands for. Comparing job sizes against the PPD's raw numbers
// would miss the paper that is actually printed on.
std::optional<std::vector<DriverPaper>> dialogPapers(const std::optional<DriverPaperList>& list);

// The paper a fresh job has on this queue: the driver's default, or the locale's default
// paper when the queue has no printer description.
PaperSetting defaultPaper(const std::optional<DriverPaperList>& list);

// The dialog's page setup for a planned paper: the driver's own paper when the plan
// names one of its list, else a custom size; zero margins.
GObjectPtr<GtkPageSetup> pageSetupFor(const PaperPlan& plan,
                                      const std::optional<DriverPaperList>& list);

} // namespace modaro::print
