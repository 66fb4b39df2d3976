#pragma once

#include "vision/bitmap.hpp"
#include "vision/body_points.hpp"
#include "vision/geometry.hpp"

#include <functional>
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

// Where the body of a person found by the object detector is (box top-left normalized): a
// square around the box with room for limbs the box cut off.
SquareRegion bodyRegionFromPerson(const Box& person, int imageWidth, int imageHeight);

// The person boxes that hold no face's centre: people whose bodies their faces do not
// already lead to.
std::vector<Box> peopleWithoutFaces(const std::vector<Box>& people,
                                    const std::vector<DetectorRect>& faces);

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

// Whether two looks found the same person: most keypoints both are sure of lie close
// together (within a tenth of the larger body's extent).
bool samePerson(const std::vector<Keypoint>& a, const std::vector<Keypoint>& b);

// The pose model: a poseInputSize square picture in, 17 keypoints [y, x, score] out,
// normalized to the picture; fewer or none when it gives nothing.
using PoseModelCall = std::function<std::vector<float>(const Bitmap& input)>;

// The body-pose request: one observation per person, first those found from their faces
// (in face order), then people the object detector found whose faces were not (when the
// pose model is fairly sure of them). Each person
// is looked at twice, the second time tighter around the first look's keypoints; the
// surer look counts. With neither faces nor people, the whole photo is looked at, and the
// look counts only when the model is clearly sure (a person seen from behind), so photos
// without people stay without bodies.
std::vector<BodyObservation> detectBodies(const Bitmap& photo,
                                          const std::vector<DetectorRect>& faces,
                                          const std::vector<Box>& people,
                                          const PoseModelCall& model);
inline constexpr double wholePhotoPersonScore = 0.45;
// People the object detector is less sure of than this are left to the face detector: on
// the evaluation photos the detector's real people scored 0.42 to 0.59 and its mistakes
// (a flag, a lamp, a shadow) 0.32 to 0.39.
inline constexpr float personRegionConfidence = 0.4f;
// A person the object detector found gets a body only when the pose model is fairly sure of
// one there: half-hidden spectators in a crowd score about 0.1, people standing in a group
// 0.4 to 0.65.
inline constexpr double detectedPersonScore = 0.25;

} // namespace modaro::vision
