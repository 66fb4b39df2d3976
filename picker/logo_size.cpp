/*
 * Works out a logo's raster size from a page's crop box: a quarter turn swaps the sides, then both
 * are scaled so the longer one is logoLongSide pixels.
 */
#include "picker/logo_size.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace modaro::picker {

std::optional<PixelSize> logoPixelSize(double boxWidth, double boxHeight, int rotationDegrees) {
    // abs and the modulo treat -90 and 270 alike, since both give 90 here.
    const bool quarterTurn = std::abs(rotationDegrees) % 180 == 90;
    const double width = quarterTurn ? boxHeight : boxWidth;
    const double height = quarterTurn ? boxWidth : boxHeight;
    const double longer = std::max(width, height);
    const double shorter = std::min(width, height);
    if (!std::isfinite(longer) || !std::isfinite(shorter) || longer <= 0 || shorter <= 0) {
        return std::nullopt;
    }
    // A 612×792 box turned 90° gives 3200 × round(2472.7) = 2473; the max keeps a sliver from
    // rounding to 0.
    auto pixels = [longer](double side) {
        return std::max(1L, std::lround(side / longer * logoLongSide));
    };
    return PixelSize{pixels(width), pixels(height)};
}

} // namespace modaro::picker
