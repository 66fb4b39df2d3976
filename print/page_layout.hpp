#pragma once

#include "print/geometry.hpp"

#include <optional>

namespace modaro::print {

// What the print settings in force say about the sheet: its size (orientation
// applied), the part the printer can reach (y up, origin at the sheet's lower left
// corner) and the scale chosen in the dialog (1 = 100 %).
struct PrintGeometry {
    Size paperSize;
    Rect imageableBounds;
    double scale = 1.0;
};

// The printer's unreachable borders of a sheet, in points.
struct Margins {
    double top = 0;
    double bottom = 0;
    double left = 0;
    double right = 0;
    bool operator==(const Margins&) const = default;
};

// A printer reports its borders for the sheet as it is fed (portrait). GTK prints a
// landscape page with its top along the sheet's left edge and its left side along the
// sheet's bottom edge, so the borders turn with it.
Margins marginsForOrientation(const Margins& portrait, Orientation orientation);

// The reachable part of a sheet of this size with these borders (y up).
Rect imageableBounds(Size paper, const Margins& margins);

// The part of the paper the pages fill: the imageable bounds limited to the paper (of
// actualSize when given); the whole paper when they do not overlap it.
Rect printableBounds(const PrintGeometry& geometry, std::optional<Size> actualSize);

// The scale of the dialog, at least 0.01.
double effectiveScale(double scale);

// One page's size in view units: the printable bounds divided by the scale, so that the
// printed page fills the printable area whatever the scale.
Size pageSize(const Rect& printableBounds, double scale);

// The page size last computed and the view frame that follows it (all pages stacked).
class PageLayout {
public:
    explicit PageLayout(int pageCount) : pageCount_(pageCount) {}
    // Stores a changed page size and resizes the frame; returns the page size.
    Size update(Size pageSize);
    Size layoutSize() const { return layoutSize_; }
    Size frameSize() const { return frameSize_; }
    int pageCount() const { return pageCount_; }

private:
    int pageCount_;
    Size layoutSize_;
    Size frameSize_;
};

// The band of page n (counted from 1): page 1 is the lowest band.
Rect pageRect(int pageNumber, Size pageSize);

// Pages [first, end) touched by a dirty rectangle of the view.
struct PageIndexRange {
    int first = 0;
    int end = 0;
    bool operator==(const PageIndexRange&) const = default;
};
PageIndexRange pageIndexRange(const Rect& dirty, Size pageSize, int pageCount);

// A photo of this pixel size enlarged or reduced to touch the page on two sides,
// centred, never cropped or turned.
Rect fittedPhotoRect(Size imagePixels, const Rect& page);

// The power-of-two reduction (1, 2, 4 or 8) at which a photo of this pixel size can be
// decoded and still give at least `pixelsPerInch` once fitted to the page.
int photoDecodeReduction(Size imagePixels, Size page, double pixelsPerInch);

// A PDF box (already turned by the page's rotation) centred in a target rectangle and,
// when larger, reduced uniformly to fit; never enlarged.
Rect placedBoxRect(Size box, const Rect& target);

// Where a page's media box goes for printing at actual size: the paper's own origin
// falls on the sheet's corner, whatever the printer's borders.
Rect actualSizeTarget(const Rect& page, const Rect& printable, Size actualSize);

// Turns a rectangle inside a page band (y up) into the page's own drawing space,
// origin at the band's top left corner and y growing downwards.
Rect toPageSpace(const Rect& rect, const Rect& page);

} // namespace modaro::print
