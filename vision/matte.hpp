#pragma once

#include "vision/bitmap.hpp"

#include <cstdint>
#include <vector>

namespace modaro::vision {

// A one-channel picture of values from 0 (background) to 1 (subject), rows top to bottom.
struct Matte {
    int width = 0;
    int height = 0;
    std::vector<float> values;

    Matte() = default;
    Matte(int w, int h, float fill = 0.0f)
        : width(w), height(h), values(static_cast<std::size_t>(w) * h, fill) {}
    float at(int x, int y) const { return values[static_cast<std::size_t>(y) * width + x]; }
    float& at(int x, int y) { return values[static_cast<std::size_t>(y) * width + x]; }
};

// The matte stretched (or shrunk) to exactly width x height, bilinear between pixel centres,
// each axis by its own factor, so that it covers the same picture.
Matte scaledMatte(const Matte& matte, int width, int height);

// How many values are at least one half: the pixels a matte counts as subject.
std::size_t subjectPixels(const Matte& matte);

// The coarse matte (already at the photo's size) with its edges moved onto the photo's own
// edges: a guided filter with the photo's luminance as guide, computed on a grid `step`
// pixels apart and applied at every pixel (the fast form), over windows of `radius` pixels.
// Values that end up within `snap` of 0 or 1 become exactly 0 or 1, so the background is
// fully transparent.
Matte refinedMatte(const Matte& coarse, const Bitmap& photo, int radius, float epsilon, int step,
                   float snap);

// Radius and grid step of the refinement for a photo of this size: windows of about a
// three-hundredth of the longer side.
struct Refinement {
    int radius;
    int step;
};
Refinement refinementFor(int width, int height);
inline constexpr float refinementEpsilon = 0.0004f;
inline constexpr float refinementSnap = 0.02f;

// The photo with the matte as its opacity: RGBA, 8 bits per channel; fully transparent
// pixels are (0, 0, 0, 0). The matte has the photo's size.
std::vector<std::uint8_t> cutOut(const Bitmap& photo, const Matte& matte);

} // namespace modaro::vision
