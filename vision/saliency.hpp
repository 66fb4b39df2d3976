#pragma once

#include "vision/bitmap.hpp"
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

// How far each cell of a small picture of the photo (`grid`) is in colour from the photo's
// border: the distance to the borderColourShare-th nearest of the outermost cells' colours
// (RGB), so that a subject touching the border over a short stretch does not pass for
// background. Nothing for a grid under 3 x 3.
inline constexpr int subjectGridSide = 64;
inline constexpr double borderColourShare = 0.2;
SaliencyMap borderContrast(const Bitmap& grid);

// The subject of an object photo (an apple filling the frame, a box on a dark table) by
// its colours against the border: the largest region (8-connected, at least 1 % of the
// map) of cells whose border contrast is above the threshold that best splits the cells in
// two (Otsu's). The spectral residual map sees the edges and small details of a large
// object, not the object. Nothing when the contrast spans less than minimumBorderContrast.
inline constexpr double minimumBorderContrast = 24.0;
std::optional<Box> subjectAgainstBorder(const SaliencyMap& contrast);

// The thing an object photo is of, from a salient-object model's matte (values 0 to 1 over
// the photo): the bounds of its largest region (8-connected, at least 1 % of the matte) of
// values of one half or more, with the model's own certainty as confidence (the mean of
// those values within the bounds). A detector that names a part of the thing (a
// motorcycle's seat as footwear) is surer of that part than a contrast map of the whole; the
// model sees the whole. Nothing when the matte marks no such region.
std::optional<SalientObject> salientMatteSubject(const SaliencyMap& matte);

// Whether the detector's finds leave an object photo's focus in doubt, so that the
// salient-object model is asked what the photo is of: no find at sureObjectConfidence or
// above, or another find that the surest does not cover (60 % of the smaller box in
// common). A detector can be sure of a part of the thing (a motorcycle's seat as footwear,
// 0.58) or see several things; one sure find holding every other is the focus without the
// model's second or so of work.
inline constexpr float sureObjectConfidence = 0.7f;
bool focusInDoubt(const std::vector<DetectedObject>& objects);

// The photo's salient objects: first every object the detector found (its order), each with
// the mean of its detector confidence and its attention; then the salient blobs of the map
// that no detected object already covers, and the subject against the border when there is
// one, each with 0.6 of their attention, because a region of a contrast map is only a guess
// at an object.
std::vector<SalientObject> salientObjects(const std::vector<DetectedObject>& objects,
                                          const SaliencyMap& map,
                                          const std::optional<Box>& subject = std::nullopt);

// The most confident object's box; a later object replaces the best only when strictly
// more confident, so ties keep the earlier. Nothing for no objects.
std::optional<Box> focusOf(const std::vector<SalientObject>& objects);

} // namespace modaro::vision
