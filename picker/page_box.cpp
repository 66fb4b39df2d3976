/*
 * Checks the page boxes a PDF states, so a page with a malformed box array is refused before
 * drawing.
 */
#include "picker/page_box.hpp"

#include <cmath>

namespace modaro::picker {

bool isSoundBox(const std::vector<BoxEntry>& entries) {
    if (entries.size() != 4) {
        return false;
    }
    for (const auto& entry : entries) {
        if (!entry || !std::isfinite(*entry)) {
            return false;
        }
    }
    // A difference of finite numbers can still overflow, as 1e308 minus -1e308 does, hence the
    // second finiteness check.
    const double width = std::abs(*entries[2] - *entries[0]);
    const double height = std::abs(*entries[3] - *entries[1]);
    return std::isfinite(width) && std::isfinite(height) && width > 0 && height > 0;
}

bool hasSoundBoxes(const StatedPageBoxes& boxes) {
    return boxes.mediaBox && isSoundBox(*boxes.mediaBox) &&
           (!boxes.cropBox || isSoundBox(*boxes.cropBox));
}

} // namespace modaro::picker
