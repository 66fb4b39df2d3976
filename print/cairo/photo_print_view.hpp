#pragma once

#include "print/cairo/printable_page.hpp"
#include "print/page_layout.hpp"

#include <cairo.h>
#include <optional>
#include <string>
#include <vector>

namespace modaro::print {

// The printed document: every page fills the printable area of the paper in force.
// Photos are fitted and centred; PDF pages are fitted, or placed at their actual size
// when the job has one.
class PhotoPrintView {
public:
    PhotoPrintView(std::vector<PrintablePage> pages, PrintGeometry initialGeometry,
                   std::optional<Size> actualSize);

    int pageCount() const { return static_cast<int>(pages_.size()); }
    const PageLayout& layout() const { return layout_; }
    const std::optional<Size>& actualSize() const { return actualSize_; }
    // The file name of the last photo that could not be decoded while drawing.
    const std::optional<std::string>& invalidPhoto() const { return invalidPhoto_; }

    // The settings in force: those of a running print, else the job's initial ones.
    Rect printableBounds(const std::optional<PrintGeometry>& current = std::nullopt) const;
    Size pageSize(const std::optional<PrintGeometry>& current = std::nullopt);
    // Where a page's band starts on the sheet, y growing downwards from the top edge.
    Point bandOriginOnSheet(const PrintGeometry& current) const;

    // Draws page `index` (from 0) into `cr`, whose origin is the band's top left corner
    // with y growing downwards and whose unit is one view unit.
    void drawPage(cairo_t* cr, int index, const PrintGeometry& current);

private:
    void drawPhoto(cairo_t* cr, const PrintPhoto& photo, const Rect& page);
    void drawDocumentPage(cairo_t* cr, const DocumentPage& document, const Rect& page,
                          const PrintGeometry& current) const;

    std::vector<PrintablePage> pages_;
    PrintGeometry initialGeometry_;
    std::optional<Size> actualSize_;
    PageLayout layout_;
    std::optional<std::string> invalidPhoto_;
};

} // namespace modaro::print
