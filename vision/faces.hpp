#pragma once

#include "vision/bitmap.hpp"
#include "vision/geometry.hpp"

#include <functional>
#include <optional>
#include <vector>

namespace modaro::vision {

// Faces sorted by rectangle height, tallest first; equal heights keep the detector's order.
std::vector<DetectorRect> tallestFirst(std::vector<DetectorRect> faces);

// The pixel rectangle (origin top left) that `normalizedCrop` cuts for a face in a
// W x H image: the face scaled to pixels, widened to whole pixels, clipped to the image.
// Nothing when the result is narrower or lower than 16 pixels.
std::optional<PixelRect> cropRectangle(const DetectorRect& face, int imageWidth, int imageHeight);

// The crop of `image` for the face, or nothing (see cropRectangle).
std::optional<Bitmap> normalizedCrop(const Bitmap& image, const DetectorRect& face);

// Turns a face crop into a feature vector; nothing when it cannot.
using FeaturePrinter = std::function<std::optional<std::vector<float>>(const Bitmap& crop)>;

// The feature vector of one face, with every gate: faces of height 0.045 or less, crops
// under 16 pixels and vectors with any non-finite element give nothing.
std::optional<std::vector<float>> descriptor(const Bitmap& image, const DetectorRect& face,
                                             const FeaturePrinter& featurePrint);

} // namespace modaro::vision
