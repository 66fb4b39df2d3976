#pragma once

#include "vision/bitmap.hpp"
#include "vision/geometry.hpp"
#include "vision/rectangle_detection.hpp"

#include <vector>

namespace modaro::vision {

// The rectangle request: card-shaped quadrilaterals of the photo (outlines traced in edge
// and threshold pictures of its grey levels and colour channels), chosen by the limits;
// their bounds in detector terms.
std::vector<DetectorRect> detectRectangles(const Bitmap& photo, const RectangleLimits& limits = {});

} // namespace modaro::vision
