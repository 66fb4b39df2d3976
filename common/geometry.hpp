#pragma once

#include <algorithm>
#include <optional>

namespace modaro {

// Plain sizes, points and rectangles shared by the programs. The unit and the direction of
// y are the caller's: each program names its convention where it uses them (points with y
// up in the print view, desktop pixels with y down in the picker, and so on).
template <typename T> struct BasicSize {
    T width{};
    T height{};
    bool operator==(const BasicSize&) const = default;
};

template <typename T> struct BasicPoint {
    T x{};
    T y{};
    bool operator==(const BasicPoint&) const = default;
};

template <typename T> struct BasicRect {
    T x{};
    T y{};
    T width{};
    T height{};

    T minX() const { return x; }
    T minY() const { return y; }
    T maxX() const { return x + width; }
    T maxY() const { return y + height; }
    BasicSize<T> size() const { return {width, height}; }
    BasicPoint<T> origin() const { return {x, y}; }
    BasicPoint<T> centre() const { return {x + width / 2, y + height / 2}; }
    // Written with negations so that a NaN side also counts as empty.
    bool isEmpty() const { return !(width > T{}) || !(height > T{}); }
    // Half-open: the lower edges belong to the rectangle, the upper ones do not.
    bool contains(BasicPoint<T> p) const {
        return p.x >= x && p.x < maxX() && p.y >= y && p.y < maxY();
    }
    bool operator==(const BasicRect&) const = default;
};

// The common part of two rectangles; nothing when they only touch or do not overlap.
template <typename T>
std::optional<BasicRect<T>> intersection(const BasicRect<T>& a, const BasicRect<T>& b) {
    // Checked first: std::min and std::max pass a NaN through or drop it depending on the
    // order of their arguments.
    if (a.isEmpty() || b.isEmpty()) {
        return std::nullopt;
    }
    const T left = std::max(a.minX(), b.minX());
    const T low = std::max(a.minY(), b.minY());
    const T right = std::min(a.maxX(), b.maxX());
    const T high = std::min(a.maxY(), b.maxY());
    if (!(right > left) || !(high > low)) {
        return std::nullopt;
    }
    return BasicRect<T>{left, low, right - left, high - low};
}

// Continuous measures (points, normalised coordinates, logical pixels).
using Size = BasicSize<double>;
using Point = BasicPoint<double>;
using Rect = BasicRect<double>;
// Whole device pixels.
using PixelSize = BasicSize<long>;
using PixelPoint = BasicPoint<long>;
using PixelRect = BasicRect<long>;

} // namespace modaro
