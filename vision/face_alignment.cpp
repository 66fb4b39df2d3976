/*
 * Turns a face crop into a unit-length feature print. The landmark model reads a shrunk square
 * copy, and its 68 normalized points are scaled back to crop pixels. They are reduced to five
 * alignment points, and a similarity transform is fitted from the fixed template points to them.
 * warp then uses that transform to sample a 112-pixel aligned face for the embedding model.
 */
#include "vision/face_alignment.hpp"

#include <cmath>

namespace modaro::vision {

const std::array<Point2, 5>& alignedFacePoints() {
    static const std::array<Point2, 5> points{{{38.2946, 51.6963},
                                               {73.5318, 51.5014},
                                               {56.0252, 71.7366},
                                               {41.5493, 92.3655},
                                               {70.7299, 92.2041}}};
    return points;
}

std::optional<std::array<Point2, 5>> fivePoints(const std::vector<Point2>& p) {
    if (p.size() < 68) {
        return std::nullopt;
    }
    // Averages the listed landmarks; the mouth corners pair indices 48/60 and 54/64, and each eye
    // averages four points.
    const auto mean = [&](std::initializer_list<int> indices) {
        Point2 sum;
        for (int i : indices) {
            sum.x += p[i].x;
            sum.y += p[i].y;
        }
        return Point2{sum.x / indices.size(), sum.y / indices.size()};
    };
    return std::array<Point2, 5>{mean({37, 38, 40, 41}), mean({43, 44, 46, 47}), p[30],
                                 mean({48, 60}), mean({54, 64})};
}

// Least-squares fit on centred points: a = Σp·q / Σ|p|² and b = Σ(p×q) / Σ|p|². For example, when
// `to` is `from` doubled, a = 2 and b = 0.
Affine similarityTransform(const std::array<Point2, 5>& from, const std::array<Point2, 5>& to) {
    Point2 fromMean, toMean;
    for (std::size_t i = 0; i < from.size(); ++i) {
        fromMean.x += from[i].x / from.size();
        fromMean.y += from[i].y / from.size();
        toMean.x += to[i].x / to.size();
        toMean.y += to[i].y / to.size();
    }
    double norm = 0, cosine = 0, sine = 0;
    for (std::size_t i = 0; i < from.size(); ++i) {
        const double px = from[i].x - fromMean.x, py = from[i].y - fromMean.y;
        const double qx = to[i].x - toMean.x, qy = to[i].y - toMean.y;
        norm += px * px + py * py;
        cosine += px * qx + py * qy;
        sine += px * qy - py * qx;
    }
    // Happens only when all five `from` points coincide, which leaves no scale or rotation to fit.
    if (norm <= 0) {
        return Affine{};
    }
    const double a = cosine / norm, b = sine / norm;
    // The shift carries fromMean exactly onto toMean.
    return Affine{a, -b, toMean.x - (a * fromMean.x - b * fromMean.y),
                  b, a,  toMean.y - (b * fromMean.x + a * fromMean.y)};
}

std::optional<std::vector<float>> faceFeaturePrint(const Bitmap& crop,
                                                   const LandmarkModelCall& landmarks,
                                                   const EmbeddingModelCall& embedding) {
    const Bitmap small = warp(
        crop, regionTransform(0, 0, crop.width, crop.height, landmarkInputSize, landmarkInputSize),
        landmarkInputSize, landmarkInputSize);
    std::vector<Point2> inCrop = landmarks(small);
    // Each point is a 0..1 fraction of the picture, so 0.5 on a 200-pixel-wide crop becomes x =
    // 100.
    for (auto& point : inCrop) {
        point = {point.x * crop.width, point.y * crop.height};
    }
    const auto five = fivePoints(inCrop);
    if (!five) {
        return std::nullopt;
    }
    const Bitmap aligned = warp(crop, similarityTransform(alignedFacePoints(), *five),
                                alignedFaceSize, alignedFaceSize);
    std::vector<float> features = embedding(aligned);
    double norm = 0;
    for (float v : features) {
        norm += static_cast<double>(v) * v;
    }
    norm = std::sqrt(norm);
    // The negated test also rejects a NaN norm.
    if (features.empty() || !(norm > 0)) {
        return std::nullopt;
    }
    for (float& v : features) {
        v = static_cast<float>(v / norm);
    }
    return features;
}

} // namespace modaro::vision
