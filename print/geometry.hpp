#pragma once

#include "common/geometry.hpp"

namespace modaro::print {

// Sizes and rectangles in points (1/72 inch). Rectangles follow the print view's
// convention unless a function says otherwise: y grows upwards.
using modaro::Point;
using modaro::Rect;
using modaro::Size;

enum class Orientation { portrait, landscape };

} // namespace modaro::print
