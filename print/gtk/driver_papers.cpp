/*
 * Turns a queue's driver paper list into GTK paper sizes and page setups. dialogPaper builds a
 * GtkPaperSize from one list entry, and portraitSize reads its size back in points. As a result,
 * every size handed on is the one GTK settled on for that entry rather than the list's raw
 * numbers. dialogPapers and defaultPaper feed paper planning, and pageSetupFor turns the finished
 * plan back into the setup the print dialog opens with.
 */
#include "print/gtk/driver_papers.hpp"

#include <string>

namespace modaro::print {
namespace {

// The caller owns the returned object; here it is either kept or freed by the temporary once its
// size has been read.
PaperSizePtr dialogPaper(const DriverPaperList::Entry& entry) {
    return PaperSizePtr(gtk_paper_size_new_from_ppd(entry.name.c_str(), entry.text.c_str(),
                                                    entry.size.width, entry.size.height));
}

// A GtkPaperSize carries no orientation; this reads its own width and height in points.
Size portraitSize(GtkPaperSize* paper) {
    return {gtk_paper_size_get_width(paper, GTK_UNIT_POINTS),
            gtk_paper_size_get_height(paper, GTK_UNIT_POINTS)};
}

} // namespace

// No list stays no list, so callers can tell a queue without a printer description from one whose
// list is empty.
std::optional<std::vector<DriverPaper>> dialogPapers(const std::optional<DriverPaperList>& list) {
    if (!list) {
        return std::nullopt;
    }
    std::vector<DriverPaper> papers;
    for (const auto& entry : list->papers) {
        papers.push_back({entry.name, portraitSize(dialogPaper(entry).get())});
    }
    return papers;
}

PaperSetting defaultPaper(const std::optional<DriverPaperList>& list) {
    if (list && list->defaultName) {
        for (const auto& entry : list->papers) {
            if (entry.name == *list->defaultName) {
                return {entry.name, portraitSize(dialogPaper(entry).get())};
            }
        }
    }
    // Reached when there is no list, no default name, or a default name that matches no entry; a
    // null name asks GTK for the locale's default paper.
    PaperSizePtr fallback(gtk_paper_size_new(nullptr));
    // A PPD name is used when GTK has one for that paper, else GTK's own paper name.
    const char* ppdName = gtk_paper_size_get_ppd_name(fallback.get());
    return {ppdName ? ppdName : gtk_paper_size_get_name(fallback.get()),
            portraitSize(fallback.get())};
}

GObjectPtr<GtkPageSetup> pageSetupFor(const PaperPlan& plan,
                                      const std::optional<DriverPaperList>& list) {
    PaperSizePtr paper;
    if (list) {
        for (const auto& entry : list->papers) {
            if (entry.name == plan.paper.name) {
                paper = dialogPaper(entry);
                break;
            }
        }
    }
    if (!paper) {
        // A plan without a name gets the name custom and a label in whole points, e.g. 419.6 by
        // 595.2 becomes "419 × 595 pt" because the int cast truncates.
        const std::string name = plan.paper.name.empty() ? "custom" : plan.paper.name;
        const std::string shown =
            plan.paper.name.empty()
                ? std::to_string(static_cast<int>(plan.paper.size.width)) + " × " +
                      std::to_string(static_cast<int>(plan.paper.size.height)) + " pt"
                : plan.paper.name;
        paper.reset(gtk_paper_size_new_custom(name.c_str(), shown.c_str(), plan.paper.size.width,
                                              plan.paper.size.height, GTK_UNIT_POINTS));
    }
    auto setup = GObjectPtr<GtkPageSetup>::adopt(gtk_page_setup_new());
    gtk_page_setup_set_paper_size(setup.get(), paper.get());
    // Only a landscape plan maps to landscape; any other orientation gives portrait.
    gtk_page_setup_set_orientation(setup.get(), plan.orientation == Orientation::landscape
                                                    ? GTK_PAGE_ORIENTATION_LANDSCAPE
                                                    : GTK_PAGE_ORIENTATION_PORTRAIT);
    // All four margins are zero, so the setup itself reserves no area of the sheet.
    gtk_page_setup_set_top_margin(setup.get(), 0, GTK_UNIT_POINTS);
    gtk_page_setup_set_bottom_margin(setup.get(), 0, GTK_UNIT_POINTS);
    gtk_page_setup_set_left_margin(setup.get(), 0, GTK_UNIT_POINTS);
    gtk_page_setup_set_right_margin(setup.get(), 0, GTK_UNIT_POINTS);
    return setup;
}

} // namespace modaro::print
