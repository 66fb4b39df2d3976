#pragma once

#include <array>

namespace modaro::vision {

// A detector rectangle: normalized to the analysed image, origin at the lower left, y up.
struct DetectorRect {
    double x = 0; // minX
    double y = 0; // minY
    double width = 0;
    double height = 0;

    double maxY() const { return y + height; }
    bool operator==(const DetectorRect&) const = default;
};

// [x, y, width, height] normalized with the origin at the upper left, y down.
using Box = std::array<double, 4>;

Box box(const DetectorRect& rect);

// A detector point (origin lower left) in output form (origin upper left).
std::array<double, 2> topLeftPoint(double x, double y);

// The detector rectangle of a top-left normalized rectangle; the inverse of `box`.
DetectorRect detectorRectFromTopLeft(double left, double top, double width, double height);

} // namespace modaro::vision
