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

// Radius and grid step of the refinement for a photo of this size: windows of about a
// fiftieth of the longer side, a sixth of that apart.
struct Refinement {
    int radius;
    int step;
};
Refinement refinementFor(int width, int height);

// The coarse matte (any size; stretched over the photo) with its edges put where the
// photo's colours say: where the coarse matte is unsure (between sureBackground and
// sureSubject), a pixel's value is where its colour lies between the mean colours of the
// sure background and the sure subject within the refinement's radius, as far as those two
// differ (fully from twice distinctColours apart); elsewhere, and where they do not differ,
// the coarse value steepened by coarseEdgeGain around one half. Values within refinementSnap
// of 0 or 1 become exactly 0 or 1, so the background is fully transparent. The result has
// the photo's size.
Matte refinedMatte(const Matte& coarse, const Bitmap& photo, const Refinement& refinement);
inline constexpr float sureSubject = 0.9f;
inline constexpr float sureBackground = 0.1f;
inline constexpr float distinctColours = 20.0f; // RGB distance, 0..255 units
inline constexpr float refinementSnap = 0.02f;
// The models' edges are soft over several of their pixels: where colour cannot decide,
// they are steepened by this factor around one half.
inline constexpr float coarseEdgeGain = 3.0f;

// The photo with the matte as its opacity: RGBA, 8 bits per channel; fully transparent
// pixels are (0, 0, 0, 0). The matte has the photo's size.
std::vector<std::uint8_t> cutOut(const Bitmap& photo, const Matte& matte);

// 4-connected regions of the marked pixels: each pixel's region (-1 for unmarked) and
// each region's size.
struct Regions {
    std::vector<int> of;
    std::vector<std::size_t> sizes;
};

Regions regionsOf(const std::vector<bool>& marked, int w, int h);

} // namespace modaro::vision
