#pragma once

#include "vision/geometry.hpp"
#include "vision/object_detection.hpp"

#include <optional>
#include <vector>

namespace modaro::vision {

// How strongly each part of the photo draws the eye, rows top to bottom; any non-negative
// scale (the spectral residual of the photo's grey levels).
struct SaliencyMap {
    int width = 0;
    int height = 0;
    std::vector<float> values;
};

// One candidate for the photo's main object: a confidence from 0 to 1 and its rectangle.
struct SalientObject {
    float confidence = 0;
    DetectorRect rect{};
};

// How much of the photo's attention a box holds: the share of the map's saliency inside it,
// 0 to 1 (0 for an empty map). A box around the one thing that stands out holds most of
// it; a small detail, or a box on plain background, little.
double attention(const SaliencyMap& map, const Box& b);

// The bounds of the map's salient blobs: cells at least `share` of the way from the map's
// mean to its peak, joined 8-connected; blobs covering less than 1 % of the map are
// dropped. Largest first.
std::vector<Box> salientRegions(const SaliencyMap& map, double share = 0.5);

// The photo's salient objects: first every object the detector found (its order), each with
// the mean of its detector confidence and its attention; then the salient blobs of the map
// that no detected object already covers, with 0.6 of their attention, because a blob of a
// contrast map is only a guess at an object.
std::vector<SalientObject> salientObjects(const std::vector<DetectedObject>& objects,
                                          const SaliencyMap& map);

// The most confident object's box; a later object replaces the best only when strictly
// more confident, so ties keep the earlier. Nothing for no objects.
std::optional<Box> focusOf(const std::vector<SalientObject>& objects);

} // namespace modaro::vision
