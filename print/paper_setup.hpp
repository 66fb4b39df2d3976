#pragma once

#include "print/geometry.hpp"
#include "print/messages.hpp"
#include "print/page_layout.hpp"
#include "print/pdf_page_boxes.hpp"
#include "print/print_job.hpp"

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace modaro::print {

// One entry of a printer's own paper list: the driver's name for it (which is also the
// identifier print settings use) and its exact size in points, portrait.
struct DriverPaper {
    std::string name;
    Size size;
};

// The paper named in a job's print settings, and its size (portrait).
struct PaperSetting {
    std::string name;
    Size size;
    bool operator==(const PaperSetting&) const = default;
};

// Chooses the settings' paper for a size. The printer's own paper within kPaperTolerance wins;
// otherwise the driver paper named like the fallback (any case), or the fallback name
// itself; without a fallback the given name, with a custom size only when the settings'
// size is off by more than 1 point. `papers` is nothing when the list cannot be read.
PaperSetting setPaper(Size size, const std::string& name, const PaperSetting& current,
                      const std::optional<std::vector<DriverPaper>>& papers,
                      const std::optional<std::string>& driverFallback);

// The paper, orientation and (for PDF pages at their own size) the size the paper must
// have, for one job.
struct PaperPlan {
    PaperSetting paper;
    Orientation orientation = Orientation::portrait;
    std::optional<Size> actualSize;
};

// Sets up paper and orientation from the job, whether a printer was chosen for it, the
// settings' current paper, the printer's paper list and, for a PDF batch, the boxes of the
// first page. A photo batch must name a paper of the table.
std::variant<PaperPlan, Message> setUpPaper(const PrintJob& job, bool printerChosen,
                                            const PaperSetting& current,
                                            const std::optional<std::vector<DriverPaper>>& papers,
                                            const std::optional<PdfPageBoxes>& firstDocumentPage);

// The sheet the layout assumes until the dialog reports its own: the planned paper
// turned by the planned orientation, all of it reachable, at 100 %.
PrintGeometry initialGeometry(const PaperPlan& plan);

} // namespace modaro::print
