#pragma once

#include "vision/accessory_evidence.hpp"
#include "vision/bitmap.hpp"
#include "vision/pose_estimation.hpp"

#include <functional>
#include <optional>
#include <vector>

namespace modaro::vision {

// The hand landmark model looks at one square region of the photo (SquareRegion, pixels,
// origin top left) shown at handInputSize pixels. It gives 21 joints (wrist and four per
// finger) in input pixels and one hand-presence score; it has no confidence per joint,
// so every joint takes the presence score.
inline constexpr int handInputSize = 224;
inline constexpr std::size_t handJointCount = 21;

struct HandLandmarks {
    std::vector<float> joints; // x, y, z per joint, x and y in input pixels
    float presence = 0;        // 0..1
};
using HandLandmarkCall = std::function<HandLandmarks(const Bitmap& input)>;

// The regions looked at for a hand. The evidence cares only about a hand that spreads
// over at least a quarter of the photo's width and a fifth of its height, so a handful of
// large overlapping squares is enough: the square holding the whole photo, squares of
// the shorter side along the longer one, and squares of two thirds of the shorter side
// (at least a quarter of the longer) over the photo, overlapping by half.
std::vector<SquareRegion> handRegions(int imageWidth, int imageHeight);

// The square around the joints for a second, tighter look: centred on their bounding box,
// twice its longer side, as the model was trained on.
SquareRegion regionAroundHand(const std::vector<HandPoint>& jointsInPhoto);

// The model's joints mapped from a region into the photo (pixels), each with the
// presence score.
std::vector<HandPoint> handJointsInPhoto(const HandLandmarks& landmarks,
                                         const SquareRegion& region);

// A hand counts only when the model is at least this sure one is shown (the value the
// model's own tracking uses to keep a hand).
inline constexpr float handPresenceThreshold = 0.5f;

// The hand-pose request with at most one hand: the region where the model is surest of
// a hand, looked at a second time tighter around its joints (the surer look counts). The
// joints are normalized to the photo (origin top left, clipped to it). No hand when no
// region reaches the presence threshold or the model gives fewer than 21 joints.
std::vector<HandPoints> detectHands(const Bitmap& photo, const HandLandmarkCall& model);

} // namespace modaro::vision
