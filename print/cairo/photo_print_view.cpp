/*
 * Draws print pages, photos or PDF pages, into cairo contexts using either a running print's
 * geometry or the job's initial one. pageSize feeds every size it computes through layout_.update,
 * and drawPage calls it first, so the layout follows the geometry in force. drawPage draws each
 * page whose rectangle falls in the band of the requested page, dispatching on the page variant.
 * Each draw runs inside a SavedState, so the transforms and clip of one page do not reach the
 * next.
 */
#include "print/cairo/photo_print_view.hpp"

#include <poppler.h>

namespace modaro::print {
namespace {

// A cairo state saved for one scope.
class SavedState {
public:
    // Copying is deleted so the matching cairo_restore runs exactly once.
    explicit SavedState(cairo_t* cr) : cr_(cr) { cairo_save(cr_); }
    ~SavedState() { cairo_restore(cr_); }
    SavedState(const SavedState&) = delete;
    SavedState& operator=(const SavedState&) = delete;

private:
    cairo_t* cr_;
};

} // namespace

PhotoPrintView::PhotoPrintView(std::vector<PrintablePage> pages, PrintGeometry initialGeometry,
                               std::optional<Size> actualSize)
    : pages_(std::move(pages)), initialGeometry_(initialGeometry), actualSize_(actualSize),
      layout_(static_cast<int>(pages_.size())) {}

Rect PhotoPrintView::printableBounds(const std::optional<PrintGeometry>& current) const {
    return modaro::print::printableBounds(current.value_or(initialGeometry_), actualSize_);
}

Size PhotoPrintView::pageSize(const std::optional<PrintGeometry>& current) {
    const PrintGeometry& geometry = current.value_or(initialGeometry_);
    // Each call updates layout_ as a side effect, which is why this method is not const.
    return layout_.update(modaro::print::pageSize(printableBounds(geometry), geometry.scale));
}

Point PhotoPrintView::bandOriginOnSheet(const PrintGeometry& current) const {
    const Rect bounds = printableBounds(current);
    const double sheetHeight = actualSize_.value_or(current.paperSize).height;
    // The bounds have y growing upwards from the bottom edge, so the band's top is the sheet
    // height minus maxY: a 842-point sheet with maxY 820 gives y 22.
    return {bounds.minX(), sheetHeight - bounds.maxY()};
}

void PhotoPrintView::drawPage(cairo_t* cr, int index, const PrintGeometry& current) {
    const Size size = pageSize(current);
    // The negated comparisons also reject NaN sizes.
    if (!(size.width > 0) || !(size.height > 0) || !cr) {
        return;
    }
    // The sheet of page `index` is that page's band: it draws nothing of its neighbours.
    const PageIndexRange range = pageIndexRange(pageRect(index + 1, size), size, pageCount());
    for (int i = range.first; i < range.end; ++i) {
        const Rect page = pageRect(i + 1, size);
        if (const auto* photo = std::get_if<PrintPhoto>(&pages_[i])) {
            drawPhoto(cr, *photo, page);
        } else {
            drawDocumentPage(cr, std::get<DocumentPage>(pages_[i]), page, current);
        }
    }
}

void PhotoPrintView::drawPhoto(cairo_t* cr, const PrintPhoto& photo, const Rect& page) {
    auto decoded = decodePhoto(photo, page.size());
    if (!decoded) {
        // The page is left blank and only the last failing name is kept; drawing of the remaining
        // pages goes on.
        invalidPhoto_ = photo.name();
        return;
    }
    const Rect placed = toPageSpace(fittedPhotoRect(decoded->pixels, page), page);
    const double width = cairo_image_surface_get_width(decoded->surface.get());
    const double height = cairo_image_surface_get_height(decoded->surface.get());
    SavedState saved(cr);
    cairo_translate(cr, placed.x, placed.y);
    // The placement is fitted using the stored pixel size, but the surface may be a reduced
    // decode, so the scale uses the surface's own size: 6000 by 4000 decoded at a quarter gives
    // 1500 pixels, and a 600-wide placement scales it by 0.4.
    cairo_scale(cr, placed.width / width, placed.height / height);
    cairo_set_source_surface(cr, decoded->surface.get(), 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BEST);
    // With EXTEND_NONE, filtering at the image's edges does not repeat border pixels beyond the
    // image rectangle.
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_NONE);
    cairo_rectangle(cr, 0, 0, width, height);
    cairo_fill(cr);
}

void PhotoPrintView::drawDocumentPage(cairo_t* cr, const DocumentPage& document, const Rect& page,
                                      const PrintGeometry& current) const {
    const PdfPageBoxes& boxes = document.boxes;
    SavedState saved(cr);
    // poppler draws the crop box as the page is shown (turned by its rotation), with
    // its top left corner at the origin.
    const Rect crop = shownCropInMedia(boxes);
    Rect placed;
    double scale = 1;
    Point cropOrigin;
    if (!actualSize_) {
        placed = toPageSpace(placedBoxRect(crop.size(), page), page);
        scale = placed.width / crop.width;
        cropOrigin = placed.origin();
    } else {
        const Rect printable = modaro::print::printableBounds(current, actualSize_);
        cairo_rectangle(cr, 0, 0, page.width, page.height);
        // At actual size the media can be larger than the page, so the drawing is clipped to keep
        // it off neighbouring pages in the band.
        cairo_clip(cr);
        const Size media = shownSize(boxes.mediaBox, boxes.rotation);
        placed = toPageSpace(placedBoxRect(media, actualSizeTarget(page, printable, *actualSize_)),
                             page);
        scale = placed.width / media.width;
        // The crop box sits inside the media, so its origin is offset by its position times the
        // scale: a crop at (36, 36) at scale 1 starts 36 units in from the placed media.
        cropOrigin = {placed.x + crop.x * scale, placed.y + crop.y * scale};
    }
    cairo_translate(cr, cropOrigin.x, cropOrigin.y);
    cairo_scale(cr, scale, scale);
    poppler_page_render_for_printing(document.page.get(), cr);
}

} // namespace modaro::print
