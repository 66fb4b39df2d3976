#pragma once

#include "vision/geometry.hpp"

#include <array>
#include <cstdint>
#include <vector>

namespace modaro::vision {

// A four-cornered outline found in a picture, corners in pixels (origin top left) in order
// around it.
using Quad = std::array<std::array<double, 2>, 4>;

// Edge pixels of a picture (non-zero where an edge runs), rows top to bottom.
struct EdgeMask {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> values;
    bool at(int x, int y) const { return values[static_cast<std::size_t>(y) * width + x] != 0; }
};

// What counts as a card-shaped quadrilateral.
struct RectangleLimits {
    std::size_t maximumCount = 16;
    double minimumConfidence = 0.55;
    // Shorter side over longer side.
    double minimumAspect = 0.36;
    double maximumAspect = 1.0;
    // The shorter side, as a share of the picture's smaller dimension.
    double minimumSize = 0.025;
    // Largest departure of a corner from a right angle, degrees.
    double angleTolerance = 28;
};

// Whether a quadrilateral is convex, has every corner within the angle tolerance of a right
// angle, and the aspect and size of the limits, in a width x height picture.
bool cardShaped(const Quad& quad, int width, int height, const RectangleLimits& limits);

// The share of points along the four sides that lie on an edge of the mask (within one
// pixel): 1 for an outline drawn in full, near 0 for one the edges barely support.
double edgeSupport(const Quad& quad, const EdgeMask& edges);

// The rectangle request: from outline candidates of a picture (several may trace the same
// card), the card-shaped ones whose sides the edges support at least at the minimum
// confidence; an outline whose bounds mostly overlap a surer one is the same card. The
// bounds of at most the maximum count, surest first, as detector rectangles.
std::vector<DetectorRect> chooseRectangles(const std::vector<Quad>& candidates,
                                           const EdgeMask& edges,
                                           const RectangleLimits& limits = {});

} // namespace modaro::vision
