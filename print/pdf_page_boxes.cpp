#include "print/pdf_page_boxes.hpp"

#include <cstdlib>

namespace modaro::print {

int normalizedRotation(int rotation) {
    const int turned = ((rotation % 360) + 360) % 360;
    return turned - turned % 90;
}

bool isQuarterTurned(int rotation) {
    return std::abs(rotation) % 180 == 90;
}

Size shownSize(const Rect& box, int rotation) {
    return isQuarterTurned(rotation) ? Size{box.height, box.width} : Size{box.width, box.height};
}

bool isLandscape(const PdfPageBoxes& page) {
    const double w = page.mediaBox.width;
    const double h = page.mediaBox.height;
    return isQuarterTurned(page.rotation) ? h > w : w > h;
}

Rect shownCropInMedia(const PdfPageBoxes& page) {
    const Rect crop = intersection(page.cropBox, page.mediaBox).value_or(page.mediaBox);
    const Rect& media = page.mediaBox;
    // Gaps between crop and media box on each side of the unturned page.
    const double left = crop.minX() - media.minX();
    const double right = media.maxX() - crop.maxX();
    const double bottom = crop.minY() - media.minY();
    const double top = media.maxY() - crop.maxY();
    const Size size = shownSize(crop, page.rotation);
    // Turning the page clockwise brings its left side to the top, its bottom to the left.
    switch (normalizedRotation(page.rotation)) {
    case 90:
        return {bottom, left, size.width, size.height};
    case 180:
        return {right, bottom, size.width, size.height};
    case 270:
        return {top, right, size.width, size.height};
    default:
        return {left, top, size.width, size.height};
    }
}

} // namespace modaro::print
