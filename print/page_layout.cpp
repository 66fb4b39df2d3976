/*
 * Turns print settings into the geometry of a view that stacks every page as one band above the
 * next, and places photos and PDF boxes inside those bands. Margins turned for the orientation
 * give the imageable bounds; printableBounds clips them to the paper, pageSize divides that area
 * by the dialog's scale, and PageLayout stacks pageCount bands of that size into one frame.
 * pageIndexRange maps a dirty rectangle back to page bands, and the placement helpers work in the
 * band's y-up space, which toPageSpace converts to a page's own y-down drawing space.
 */
#include "print/page_layout.hpp"

#include <algorithm>
#include <cmath>

namespace modaro::print {

Margins marginsForOrientation(const Margins& portrait, Orientation orientation) {
    if (orientation == Orientation::portrait) {
        return portrait;
    }
    // Each border moves a quarter turn: portrait top 10, bottom 20, left 5, right 7 becomes top 5,
    // bottom 7, left 20, right 10.
    return {.top = portrait.left,
            .bottom = portrait.right,
            .left = portrait.bottom,
            .right = portrait.top};
}

Rect imageableBounds(Size paper, const Margins& margins) {
    // With y up and the origin at the lower left corner, the left border gives the x offset and
    // the bottom border gives the y offset.
    return {margins.left, margins.bottom, paper.width - margins.left - margins.right,
            paper.height - margins.top - margins.bottom};
}

Rect printableBounds(const PrintGeometry& geometry, std::optional<Size> actualSize) {
    const Size paper = actualSize.value_or(geometry.paperSize);
    const Rect whole{0, 0, paper.width, paper.height};
    // Imageable bounds that miss the paper give no intersection, so the value is the empty Rect{}
    // and the whole paper is used instead.
    const Rect common = intersection(geometry.imageableBounds, whole).value_or(Rect{});
    return common.isEmpty() ? whole : common;
}

double effectiveScale(double scale) {
    // A scale of 0 or below becomes 0.01, so pageSize never divides by zero.
    return std::max(scale, 0.01);
}

Size pageSize(const Rect& printableBounds, double scale) {
    const double s = effectiveScale(scale);
    // A printable area of 500 x 800 at scale 0.5 gives pages of 1000 x 800 x 2, that is 1000 x
    // 1600 view units.
    return {printableBounds.width / s, printableBounds.height / s};
}

Size PageLayout::update(Size pageSize) {
    // The frame is recomputed only when the size changes: 3 pages 800 high make a frame 2400 high.
    if (pageSize.width != layoutSize_.width || pageSize.height != layoutSize_.height) {
        layoutSize_ = pageSize;
        frameSize_ = {pageSize.width, pageSize.height * pageCount_};
    }
    return pageSize;
}

Rect pageRect(int pageNumber, Size pageSize) {
    // Page 1 starts at y 0, and page 3 of height 800 starts at y 1600.
    return {0, (pageNumber - 1) * pageSize.height, pageSize.width, pageSize.height};
}

PageIndexRange pageIndexRange(const Rect& dirty, Size pageSize, int pageCount) {
    // The negated tests also send NaN sizes, as well as zero and negative ones, to the empty
    // range.
    if (!(pageSize.width > 0) || !(pageSize.height > 0)) {
        return {};
    }
    // A band's edge computed as n x height and divided by that height again can land a
    // hair off n (A4's 841.889... pt gives 5.0000000000000009 for page 6's band), which
    // would pull in a neighbouring page. A dirty rectangle reaching less than a millionth
    // of a page into a band does not touch it.
    constexpr double kEdgeTolerance = 1e-6;
    const double firstBand = std::floor(dirty.minY() / pageSize.height + kEdgeTolerance);
    const double endBand = std::ceil(dirty.maxY() / pageSize.height - kEdgeTolerance);
    // NaN or infinite bands are refused here because the int casts below cannot represent them.
    if (!std::isfinite(firstBand) || !std::isfinite(endBand)) {
        return {};
    }
    // The clamps keep bands outside the frame out of the range. For example, with dirty y from
    // 1000 to 2500, height 800 and 3 pages, the bands are 1 and 4, end is clamped to 3, and the
    // range [1, 3) means the 2nd and 3rd pages.
    const int first = static_cast<int>(std::clamp(firstBand, 0.0, double(pageCount)));
    const int end = static_cast<int>(std::clamp(endBand, 0.0, double(pageCount)));
    if (first >= end) {
        return {};
    }
    return {first, end};
}

Rect fittedPhotoRect(Size imagePixels, const Rect& page) {
    // The smaller ratio keeps both sides inside the page. A 4000 x 3000 photo on a 400 x 400 page
    // gets scale 0.1, so it is drawn at 400 x 300 and sits 50 points from the top and bottom.
    const double scale = std::min(page.width / imagePixels.width, page.height / imagePixels.height);
    const Size drawn{imagePixels.width * scale, imagePixels.height * scale};
    const double centreX = page.x + page.width / 2;
    const double centreY = page.y + page.height / 2;
    return {centreX - drawn.width / 2, centreY - drawn.height / 2, drawn.width, drawn.height};
}

int photoDecodeReduction(Size imagePixels, Size page, double pixelsPerInch) {
    const double pointsPerPixel =
        std::min(page.width / imagePixels.width, page.height / imagePixels.height);
    // Zero, negative or NaN values mean no reduction.
    if (!(pointsPerPixel > 0) || !(pixelsPerInch > 0)) {
        return 1;
    }
    // One decoded pixel may cover at most 72 / pixelsPerInch points of the print.
    const double allowed = 72.0 / (pointsPerPixel * pixelsPerInch);
    // A 4000 x 3000 photo fitted to 400 x 400 points gives 0.1 points per pixel. At 300 ppi,
    // allowed is 72 / 30 = 2.4, so the reduction stops at 2 because 4 exceeds 2.4.
    int reduction = 1;
    while (reduction < 8 && reduction * 2 <= allowed) {
        reduction *= 2;
    }
    return reduction;
}

Rect placedBoxRect(Size box, const Rect& target) {
    // The 1.0 in the minimum is what keeps the box from being enlarged. A 600 x 800 box in a 500 x
    // 500 target gets scale 0.625, giving 375 x 500 with x offset 62.5.
    const double scale = std::min({1.0, target.width / box.width, target.height / box.height});
    const Size placed{box.width * scale, box.height * scale};
    return {target.x + (target.width - placed.width) / 2,
            target.y + (target.height - placed.height) / 2, placed.width, placed.height};
}

Rect actualSizeTarget(const Rect& page, const Rect& printable, Size actualSize) {
    // The negative printable origin cancels the printer's border: with a printable x of 18, the
    // box starts 18 points left of the printable area, which is the sheet's edge.
    return {-printable.minX(), page.minY() - printable.minY(), actualSize.width, actualSize.height};
}

Rect toPageSpace(const Rect& rect, const Rect& page) {
    // The new y is the distance from the band's top down to the rectangle's top. In a band from
    // 800 to 1600, a rectangle from y 1000 with height 200 lands at y 400.
    return {rect.x - page.x, page.maxY() - rect.maxY(), rect.width, rect.height};
}

} // namespace modaro::print
