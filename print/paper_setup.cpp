/*
 * Picks the paper and orientation a print job asks for by matching sizes against the printer's own
 * paper list. setUpPaper decides from the job's batch kind, its paper name and, for a PDF batch,
 * the first page's boxes. It calls setPaper, which prefers a driver paper of the same size, then a
 * fallback name, then the job's own name with a custom size. initialGeometry then turns the plan
 * into the sheet the layout uses until the dialog reports its own.
 */
#include "print/paper_setup.hpp"

#include "print/paper_sizes.hpp"

#include <algorithm>
#include <cmath>
#include <strings.h>

namespace modaro::print {
namespace {

bool equalIgnoringCase(const std::string& a, const std::string& b) {
    // After the length check, strncasecmp over the full length compares the whole strings without
    // regard to case.
    return a.size() == b.size() && strncasecmp(a.c_str(), b.c_str(), a.size()) == 0;
}

// The settings take the size of a paper the printer knows by that name; a name it does
// not know leaves the size as it was.
PaperSetting named(const std::string& name, const PaperSetting& current,
                   const std::optional<std::vector<DriverPaper>>& papers) {
    // Without a readable list, the name is kept together with the settings' current size.
    if (papers) {
        for (const auto& paper : *papers) {
            if (paper.name == name) {
                return {name, paper.size};
            }
        }
    }
    return {name, current.size};
}

} // namespace

PaperSetting setPaper(Size size, const std::string& name, const PaperSetting& current,
                      const std::optional<std::vector<DriverPaper>>& papers,
                      const std::optional<std::string>& driverFallback) {
    std::optional<std::string> fallbackPaper;
    if (papers) {
        for (const auto& paper : *papers) {
            // A fallback match is only remembered and the loop goes on, so a size match anywhere
            // in the list still wins over it.
            if (driverFallback && equalIgnoringCase(paper.name, *driverFallback)) {
                fallbackPaper = paper.name;
            }
            // The first size match in list order is returned.
            if (sameSizeWithinTolerance(paper.size, size)) {
                return {paper.name, paper.size};
            }
        }
    }
    if (driverFallback) {
        // The driver's own spelling wins when the fallback matched it: a fallback of "A4" against
        // a listed "a4" gives "a4".
        return named(fallbackPaper.value_or(*driverFallback), current, papers);
    }
    PaperSetting result = named(name, current, papers);
    // A named size of 595 x 842 asked for 595.28 x 841.89 keeps the named size; a size off by 1.5
    // points in either side is replaced by the one requested.
    if (std::abs(result.size.width - size.width) > 1 ||
        std::abs(result.size.height - size.height) > 1) {
        result.size = size;
    }
    return result;
}

std::variant<PaperPlan, Message> setUpPaper(const PrintJob& job, bool printerChosen,
                                            const PaperSetting& current,
                                            const std::optional<std::vector<DriverPaper>>& papers,
                                            const std::optional<PdfPageBoxes>& firstDocumentPage) {
    // Until a branch changes it, the plan keeps the current paper, portrait and no actual size.
    PaperPlan plan{current, Orientation::portrait, std::nullopt};
    const auto tableSize = paperSize(job.paperName);
    // A PDF batch whose first page has no boxes falls through to the table lookup below.
    if (job.batch == BatchKind::pdf && firstDocumentPage) {
        const Rect& media = firstDocumentPage->mediaBox;
        const double shortSide = std::min(media.width, media.height);
        const double longSide = std::max(media.width, media.height);
        const bool landscape = isLandscape(*firstDocumentPage);
        // For example, an unrotated 842 x 595 media box is landscape, so it asks for paper 595 x
        // 842 and keeps 842 x 595 as the actual size.
        if (job.isExactSize()) {
            plan.paper =
                setPaper({shortSide, longSide}, job.paperName, current, papers, std::nullopt);
            plan.actualSize = landscape ? Size{longSide, shortSide} : Size{shortSide, longSide};
        } else if (tableSize && std::abs(shortSide - tableSize->width) <= 0.5 &&
                   std::abs(longSide - tableSize->height) <= 0.5) {
            // The page must match the named table paper within half a point on each side; once a
            // printer is chosen, "A4" is the fallback.
            plan.paper = setPaper(*tableSize, job.paperName, current, papers,
                                  printerChosen ? std::optional<std::string>("A4") : std::nullopt);
        } else {
            // A page of another size than the named paper prints on paper of its own size.
            plan.paper = {"", {shortSide, longSide}};
        }
        // Orientation is set after all three paper branches, so it holds for each of them.
        if (landscape) {
            plan.orientation = Orientation::landscape;
        }
        return plan;
    }
    if (!tableSize) {
        // A name with no table entry, such as kExactPdfPaper, cannot size a photo batch or a PDF
        // batch without boxes.
        return Message{MessageId::exactSizeNeedsDocument, {}};
    }
    // The "Postcard" fallback applies only to a chosen printer and a job not at exact size.
    const bool useFallback = printerChosen && !job.isExactSize();
    plan.paper = setPaper(*tableSize, job.paperName, current, papers,
                          useFallback ? std::optional<std::string>("Postcard") : std::nullopt);
    return plan;
}

PrintGeometry initialGeometry(const PaperPlan& plan) {
    Size paper = plan.paper.size;
    if (plan.orientation == Orientation::landscape) {
        // The paper setting is kept portrait, so a landscape plan swaps width and height here.
        paper = {paper.height, paper.width};
    }
    return {paper, {0, 0, paper.width, paper.height}, 1.0};
}

} // namespace modaro::print
