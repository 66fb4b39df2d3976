#pragma once

#include "vision/bitmap.hpp"

#include <array>
#include <functional>
#include <optional>
#include <vector>

namespace modaro::vision {

struct Point2 {
    double x = 0;
    double y = 0;
};

// The embedding model's input is a 112 x 112 face with the eyes, the nose tip and the
// mouth corners at fixed places.
inline constexpr int alignedFaceSize = 112;
const std::array<Point2, 5>& alignedFacePoints();

// The five alignment points (eye centres, nose tip, mouth corners, in image order left to
// right) from the 68 landmark points; nothing when fewer than 68 are given.
std::optional<std::array<Point2, 5>> fivePoints(const std::vector<Point2>& landmarks);

// The similarity transform (scale, rotation, shift) that best maps `from` onto `to` in the
// least-squares sense, as an Affine from `from` space to `to` space.
Affine similarityTransform(const std::array<Point2, 5>& from, const std::array<Point2, 5>& to);

// The landmark model: a landmarkInputSize square picture of a face in, 68 points out,
// normalized to the picture (0..1); fewer or none when it gives nothing.
inline constexpr int landmarkInputSize = 64;
using LandmarkModelCall = std::function<std::vector<Point2>(const Bitmap& face)>;
// The recognition model: an aligned alignedFaceSize square face in, its embedding out.
using EmbeddingModelCall = std::function<std::vector<float>(const Bitmap& alignedFace)>;

// The feature print of one face crop: landmarks, alignment, then the embedding scaled to
// unit length; nothing when the models give no usable landmarks or embedding.
std::optional<std::vector<float>> faceFeaturePrint(const Bitmap& crop,
                                                   const LandmarkModelCall& landmarks,
                                                   const EmbeddingModelCall& embedding);

} // namespace modaro::vision
