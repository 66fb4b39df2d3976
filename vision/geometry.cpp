/*
 * Converts between the detector's lower-left, y-up normalized rectangles and top-left, y-down
 * boxes by flipping y about 1.
 */
#include "vision/geometry.hpp"

namespace modaro::vision {

Box box(const DetectorRect& rect) {
    return {rect.x, 1.0 - (rect.y + rect.height), rect.width, rect.height};
}

std::array<double, 2> topLeftPoint(double x, double y) {
    return {x, 1.0 - y};
}

DetectorRect detectorRectFromTopLeft(double left, double top, double width, double height) {
    return {left, 1.0 - (top + height), width, height};
}

} // namespace modaro::vision
