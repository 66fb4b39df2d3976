#pragma once

#include "vision/body_points.hpp"
#include "vision/geometry.hpp"

#include <optional>
#include <vector>

namespace modaro::vision {

// The pose model looks at one person in a square region of the photo (pixels, origin top
// left; it may reach past the photo's edges).
struct SquareRegion {
    double left = 0;
    double top = 0;
    double size = 0;
};

inline constexpr int poseInputSize = 256;

// Where the body of a detected face probably is: a square reaching from above the head
// to below the feet of a standing person, centred on the face.
SquareRegion bodyRegionFromFace(const DetectorRect& face, int imageWidth, int imageHeight);

// The square that holds the whole photo, centred.
SquareRegion wholePhotoRegion(int imageWidth, int imageHeight);

// The pose model's 17 keypoints: [y, x, score] each, normalized to the region.
struct Keypoint {
    double x = 0; // photo pixels
    double y = 0;
    float score = 0;
};
std::vector<Keypoint> keypointsInPhoto(const std::vector<float>& output,
                                       const SquareRegion& region);

// A tighter square around the keypoints found with some confidence, for a second, more
// precise look; nothing when too few were found.
std::optional<SquareRegion> regionAroundKeypoints(const std::vector<Keypoint>& keypoints);

// The keypoints as a body observation of the photo: detector (bottom-left normalized)
// points under the joint keys, with "neck" between the shoulders; joints outside the
// photo are left out.
BodyObservation bodyObservation(const std::vector<Keypoint>& keypoints, int imageWidth,
                                int imageHeight);

// The mean keypoint score: how sure the model is that a person is in its region.
double personScore(const std::vector<Keypoint>& keypoints);

} // namespace modaro::vision
