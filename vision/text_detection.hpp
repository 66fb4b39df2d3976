#pragma once

#include <vector>

namespace modaro::vision {

// The text detector's output: per pixel of its input, how likely that pixel lies inside
// (the shrunk core of) a text line. Row-major, `width` x `height`.
struct TextProbabilityMap {
    int width = 0;
    int height = 0;
    std::vector<float> values;

    float at(int x, int y) const { return values[static_cast<std::size_t>(y) * width + x]; }
};

// A rotated rectangle around one text line, in pixels of some image. `axisX`, `axisY` is
// the unit reading direction (the side nearer to horizontal, pointing right); the line's
// height runs along (-axisY, axisX), downwards.
struct TextQuad {
    double centreX = 0;
    double centreY = 0;
    double axisX = 1;
    double axisY = 0;
    double halfWidth = 0;  // along the reading direction
    double halfHeight = 0; // across it

    double width() const { return 2 * halfWidth; }
    double height() const { return 2 * halfHeight; }
    // Axis-aligned bounds: left, top, right, bottom.
    double left() const;
    double top() const;
    double right() const;
    double bottom() const;
};

struct TextDetectionSettings {
    float pixelThreshold = 0.3f; // a pixel belongs to text above this probability
    float boxThreshold = 0.6f;   // a line's mean probability must reach this
    double unclipRatio = 1.5;    // grows the shrunk core back to the whole line
    double minimumSide = 3;      // map pixels; thinner cores are noise
    int maximumLines = 1000;
};

// Turns the probability map into text lines: connected regions above the pixel threshold,
// each fitted with its smallest rotated rectangle, kept when its mean probability is high
// enough, then grown by area * ratio / perimeter on every side. Quads are in map pixels.
std::vector<TextQuad> findTextQuads(const TextProbabilityMap& map,
                                    const TextDetectionSettings& settings = {});

// The smallest-area rectangle around a set of points (rotating calipers over the hull).
TextQuad smallestEnclosingRectangle(std::vector<std::pair<double, double>> points);

// Reading order: top to bottom, lines whose vertical centres are within half a line height
// of each other left to right.
std::vector<TextQuad> inReadingOrder(std::vector<TextQuad> quads);

} // namespace modaro::vision
