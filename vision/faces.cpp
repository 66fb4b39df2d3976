/*
 * Turns detector face rectangles into pixel crops and feature vectors. cropRectangle converts a
 * lower-left-origin normalized rectangle into a whole-pixel, top-left rectangle, normalizedCrop
 * cuts it, and descriptor gates on face height, crop size and the printer's result before
 * returning a vector.
 */
#include "vision/faces.hpp"

#include <algorithm>
#include <cmath>

namespace modaro::vision {

std::vector<DetectorRect> tallestFirst(std::vector<DetectorRect> faces) {
    std::stable_sort(faces.begin(), faces.end(), [](const DetectorRect& a, const DetectorRect& b) {
        return a.height > b.height;
    });
    return faces;
}

std::optional<PixelRect> cropRectangle(const DetectorRect& face, int imageWidth, int imageHeight) {
    const double left = face.x * imageWidth;
    // The detector's y grows upwards, so the top pixel edge comes from maxY: x 0.25, y 0.5, width
    // and height 0.25 in a 400 x 400 image give left 100, top 100, right 200, bottom 200.
    const double top = (1.0 - face.maxY()) * imageHeight;
    const double right = left + face.width * imageWidth;
    const double bottom = top + face.height * imageHeight;
    // Rounding guards against 150.0000001 widening a whole-pixel edge by one.
    const auto down = [](double v) {
        return std::floor(v + 1e-9);
    };
    const auto up = [](double v) {
        return std::ceil(v - 1e-9);
    };
    const double x0 = std::max(0.0, down(left));
    const double y0 = std::max(0.0, down(top));
    const double x1 = std::min(static_cast<double>(imageWidth), up(right));
    const double y1 = std::min(static_cast<double>(imageHeight), up(bottom));
    // Written as a negated comparison so that a NaN edge also yields nothing.
    if (!(x1 - x0 >= 16) || !(y1 - y0 >= 16)) {
        return std::nullopt;
    }
    return PixelRect{static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1 - x0),
                     static_cast<int>(y1 - y0)};
}

std::optional<Bitmap> normalizedCrop(const Bitmap& image, const DetectorRect& face) {
    const auto rect = cropRectangle(face, image.width, image.height);
    if (!rect) {
        return std::nullopt;
    }
    return crop(image, *rect);
}

std::optional<std::vector<float>> descriptor(const Bitmap& image, const DetectorRect& face,
                                             const FeaturePrinter& featurePrint) {
    // Checked before any crop is cut; a NaN height fails this test too.
    if (!(face.height > 0.045)) {
        return std::nullopt;
    }
    const auto faceCrop = normalizedCrop(image, face);
    if (!faceCrop) {
        return std::nullopt;
    }
    auto features = featurePrint(*faceCrop);
    // An empty vector counts as no result, the same as nullopt.
    if (!features || features->empty()) {
        return std::nullopt;
    }
    if (!std::all_of(features->begin(), features->end(),
                     [](float v) { return std::isfinite(v); })) {
        return std::nullopt;
    }
    return features;
}

} // namespace modaro::vision
