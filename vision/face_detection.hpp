#pragma once

#include "vision/bitmap.hpp"
#include "vision/geometry.hpp"

#include <array>
#include <functional>
#include <vector>

namespace modaro::vision {

// The face detector sees a fixed 320 x 240 picture, so a face that is small in a large
// photo shrinks below what it can find. The photo is therefore looked at as a pyramid:
// once whole, then in overlapping tiles of half and a quarter of that size.
inline constexpr int detectorInputWidth = 320;
inline constexpr int detectorInputHeight = 240;

// A region of the photo in pixels (it may reach past the photo's edges, which read as
// the nearest edge pixels), shown to the detector at its input size.
struct DetectionTile {
    double left = 0;
    double top = 0;
    double width = 0;
    double height = 0;
    int level = 0; // 0: the whole photo; each further level halves the tile size
};

std::vector<DetectionTile> detectionTiles(int imageWidth, int imageHeight);

// A face candidate in photo pixels (origin top left), and the pyramid level that saw it.
struct FaceCandidate {
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;
    float score = 0;
    int level = 0;
};

// Reads the detector's outputs for one tile: scores [N, 2] (background, face) and boxes
// [N, 4] as tile-normalized x1, y1, x2, y2. Keeps candidates scoring at least
// `threshold`, except those cut by an edge of the tile that lies inside the photo (a
// neighbouring tile sees them whole) and, in tiles of the finer levels, those larger than
// `fineLevelShare` of the tile: a coarser level sees such a face whole, while a fine tile
// shows only part of it, which the detector then reads as a smaller face.
std::vector<FaceCandidate> tileCandidates(const std::vector<float>& scores,
                                          const std::vector<float>& boxes,
                                          const DetectionTile& tile, int imageWidth,
                                          int imageHeight, float threshold);
inline constexpr double fineLevelShare = 0.3;

// Best-first suppression of overlapping candidates (the same face seen by several tiles
// or levels): a candidate overlapping a kept one by IoU above `overlap` is dropped, and so
// is one lying mostly inside a larger kept one, or smaller than headPartShare of a kept
// one and centred on its head (the face's box, a quarter of its width wider at each side
// and half its height higher: hair and ears). The result is ordered by score, best first.
inline constexpr double headPartShare = 0.5;
std::vector<FaceCandidate> suppressOverlaps(std::vector<FaceCandidate> candidates, double overlap);

// A fine tile can make an object look like a face that a wider view shows is none (a
// motorcycle's round headlight scored 0.98 in tiles of half the photo and below 0.4 once
// the motorcycle was around it). So a face that no whole-photo look found is looked at
// again in its surroundings: centred in pictures contextFramings times its height, where
// every real face we have scores 0.99. It stays only when one of them sees it again (a
// candidate of at least wholePhotoFaceThreshold, each one's centre inside the other).
inline constexpr std::array<double, 2> contextFramings{6.0, 8.0};
bool seenByWholeLook(const FaceCandidate& face, const std::vector<FaceCandidate>& candidates);
std::vector<DetectionTile> contextTiles(const FaceCandidate& face);
bool seenAgain(const FaceCandidate& face, const std::vector<FaceCandidate>& inContext);

// Candidates as detector rectangles of a W x H photo, clipped to the photo.
std::vector<DetectorRect> faceRects(const std::vector<FaceCandidate>& candidates, int imageWidth,
                                    int imageHeight);

// What the face model says about one detectorInputWidth x detectorInputHeight picture:
// per candidate, scores [background, face] and a box [x1, y1, x2, y2] normalized to the
// picture. Empty lists when the model gives nothing.
struct FaceModelOutput {
    std::vector<float> scores;
    std::vector<float> boxes;
};
using FaceModelCall = std::function<FaceModelOutput(const Bitmap& input)>;

// The face request: every face in the photo, in the detector's order (best score first).
// The model is shown the whole photo and the tiles of the finer levels.
std::vector<DetectorRect> detectFaces(const Bitmap& photo, const FaceModelCall& model);

// How sure the model must be of a face: tiles of the finer levels show more texture at face
// size (patterned clothes, foliage), so they must be surer.
inline constexpr float wholePhotoFaceThreshold = 0.7f;
inline constexpr float tileFaceThreshold = 0.8f;
inline constexpr double faceOverlap = 0.4;

} // namespace modaro::vision
