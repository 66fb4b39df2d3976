#pragma once

#include "common/geometry.hpp"

#include <optional>

namespace modaro::picker {

inline constexpr double logoLongSide = 3200.0;

// The raster size of a page whose crop box is boxWidth × boxHeight points and which the
// page turns by rotationDegrees: the longer displayed side becomes 3200 px, each side
// rounded half away from zero and at least 1. None for a degenerate or non-finite box.
std::optional<PixelSize> logoPixelSize(double boxWidth, double boxHeight, int rotationDegrees);

} // namespace modaro::picker
