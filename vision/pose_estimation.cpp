/*
 * Finds body keypoints for each person in a photo by running a pose model on square crops. Regions
 * come from three sources: face boxes, person boxes that hold no face centre, or the whole photo
 * when there are neither. Each region is looked at twice, the second time around the confident
 * keypoints of the first look, and the look with the higher mean score is kept. Keypoints go from
 * region-normalized [y, x, score] triples to photo pixels. They then become bottom-left normalized
 * points under joint names, with a neck added between the shoulders.
 */
#include "vision/pose_estimation.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

namespace modaro::vision {

namespace {

// The pose model's keypoint order (left and right are the person's own).
const std::array<const char*, 17> keypointJoints{
    "nose",          "leftEye",   "rightEye",   "leftEar",   "rightEar",   "leftShoulder",
    "rightShoulder", "leftElbow", "rightElbow", "leftWrist", "rightWrist", "leftHip",
    "rightHip",      "leftKnee",  "rightKnee",  "leftAnkle", "rightAnkle"};

// Indices into `keypointJoints`, used to derive the neck.
constexpr int leftShoulder = 5;
constexpr int rightShoulder = 6;

} // namespace

SquareRegion bodyRegionFromFace(const DetectorRect& face, int imageWidth, int imageHeight) {
    const double faceWidth = face.width * imageWidth;
    const double faceHeight = face.height * imageHeight;
    const double centreX = (face.x + face.width / 2) * imageWidth;
    // The face is bottom-left normalized, so 1 - `maxY` gives the pixel row of its top edge. With
    // y 0.6, height 0.2 and a height of 1000 pixels, that row is 200.
    const double top = (1.0 - face.maxY()) * imageHeight;
    // A standing adult is about eight face boxes tall; the margin keeps the feet inside.
    const double size = std::max(faceHeight, faceWidth) * 10.0;
    // The square is centred on the face horizontally and starts one face height above it. A face
    // of 80 by 100 pixels gives size 1000 and a top of 200 - 100 = 100.
    return {centreX - size / 2, top - faceHeight * 1.0, size};
}

SquareRegion bodyRegionFromPerson(const Box& person, int imageWidth, int imageHeight) {
    const double width = person[2] * imageWidth;
    const double height = person[3] * imageHeight;
    // A box 0.2 wide of 1000 pixels and 0.5 high of 800 pixels is 200 by 400, which gives a square
    // of 500 around its centre.
    const double size = std::max(width, height) * 1.25;
    return {(person[0] + person[2] / 2) * imageWidth - size / 2,
            (person[1] + person[3] / 2) * imageHeight - size / 2, size};
}

std::vector<Box> peopleWithoutFaces(const std::vector<Box>& people,
                                    const std::vector<DetectorRect>& faces) {
    std::vector<Box> result;
    for (const auto& person : people) {
        const bool hasFace = std::any_of(faces.begin(), faces.end(), [&](const DetectorRect& f) {
            // `box` puts the face into the same top-left normalized frame as the person boxes
            // before its centre is tested. The edges count as inside.
            const Box face = box(f);
            const double x = face[0] + face[2] / 2, y = face[1] + face[3] / 2;
            return x >= person[0] && x <= person[0] + person[2] && y >= person[1] &&
                   y <= person[1] + person[3];
        });
        if (!hasFace) {
            result.push_back(person);
        }
    }
    return result;
}

SquareRegion wholePhotoRegion(int imageWidth, int imageHeight) {
    // A photo of 4000 by 3000 gives size 4000 at (0, -500), reaching 500 pixels past the top and
    // bottom edges.
    const double size = std::max(imageWidth, imageHeight);
    return {(imageWidth - size) / 2, (imageHeight - size) / 2, size};
}

std::vector<Keypoint> keypointsInPhoto(const std::vector<float>& output,
                                       const SquareRegion& region) {
    std::vector<Keypoint> keypoints;
    // Reads whole triples only, stops at 17, and ignores a trailing partial triple. The model
    // gives y first, so `output[i + 1]` is x.
    for (std::size_t i = 0; i + 2 < output.size() && keypoints.size() < keypointJoints.size();
         i += 3) {
        keypoints.push_back({region.left + output[i + 1] * region.size,
                             region.top + output[i] * region.size, output[i + 2]});
    }
    return keypoints;
}

std::optional<SquareRegion> regionAroundKeypoints(const std::vector<Keypoint>& keypoints) {
    // Sentinels that any real keypoint replaces.
    double left = 1e18, top = 1e18, right = -1e18, bottom = -1e18;
    int found = 0;
    for (const auto& k : keypoints) {
        // Keypoints scoring under 0.3 are ignored, and at least five must remain for a region.
        if (k.score < 0.3f) {
            continue;
        }
        ++found;
        left = std::min(left, k.x);
        right = std::max(right, k.x);
        top = std::min(top, k.y);
        bottom = std::max(bottom, k.y);
    }
    if (found < 5) {
        return std::nullopt;
    }
    // Keypoints sit inside the body's outline: leave room for the head, hands and feet.
    const double size = std::max(right - left, bottom - top) * 1.4;
    // This rejects a zero size, where every confident point coincides, and also NaN.
    if (!(size > 0)) {
        return std::nullopt;
    }
    return SquareRegion{(left + right) / 2 - size / 2, (top + bottom) / 2 - size / 2, size};
}

BodyObservation bodyObservation(const std::vector<Keypoint>& keypoints, int imageWidth,
                                int imageHeight) {
    BodyObservation observation;
    const auto detectorPoint = [&](double x, double y, float score) {
        // Flips y into the detector's bottom-left frame. For a height of 1000, pixel row 200
        // becomes 0.8.
        return RecognizedPoint{x / imageWidth, 1.0 - y / imageHeight, score};
    };
    // The pose model guesses joints beyond a region's edge too (legs below a portrait's
    // frame); a joint that is not in the photo is not seen, so it is left out.
    const auto inPhoto = [&](double x, double y) {
        return x >= 0 && x <= imageWidth && y >= 0 && y <= imageHeight;
    };
    for (std::size_t i = 0; i < keypoints.size(); ++i) {
        const auto& k = keypoints[i];
        if (inPhoto(k.x, k.y)) {
            // Relies on at most 17 keypoints, as `keypointsInPhoto` yields, so `i` stays within
            // `keypointJoints`.
            observation[keypointJoints[i]] = detectorPoint(k.x, k.y, k.score);
        }
    }
    // The neck needs both shoulders (index 6 must exist). It takes the weaker shoulder's score,
    // and is left out when the midpoint falls outside the photo.
    if (keypoints.size() > rightShoulder) {
        const auto& l = keypoints[leftShoulder];
        const auto& r = keypoints[rightShoulder];
        const double x = (l.x + r.x) / 2, y = (l.y + r.y) / 2;
        if (inPhoto(x, y)) {
            observation["neck"] = detectorPoint(x, y, std::min(l.score, r.score));
        }
    }
    return observation;
}

double personScore(const std::vector<Keypoint>& keypoints) {
    // An empty look scores 0, so it never passes either person threshold.
    if (keypoints.empty()) {
        return 0;
    }
    double sum = 0;
    for (const auto& k : keypoints) {
        sum += k.score;
    }
    // Every keypoint counts, including unsure ones, so joints outside a tight crop lower the mean.
    return sum / keypoints.size();
}

bool samePerson(const std::vector<Keypoint>& a, const std::vector<Keypoint>& b) {
    constexpr float sure = 0.3f;
    const auto extent = [&](const std::vector<Keypoint>& keypoints) {
        const auto region = regionAroundKeypoints(keypoints);
        return region ? region->size : 0.0;
    };
    // Reach is a tenth of the larger extent. When neither look yields a region, reach is 0 and
    // only coinciding points count as close.
    const double reach = 0.1 * std::max(extent(a), extent(b));
    int shared = 0, close = 0;
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
        if (a[i].score < sure || b[i].score < sure) {
            continue;
        }
        ++shared;
        close += std::hypot(a[i].x - b[i].x, a[i].y - b[i].y) <= reach;
    }
    // A strict majority of at least three shared joints is needed. Five shared with three close
    // passes (6 > 5), while four shared with two close fails (4 > 4 is false).
    return shared >= 3 && close * 2 > shared;
}

namespace {

std::vector<Keypoint> lookAt(const Bitmap& photo, const SquareRegion& region,
                             const PoseModelCall& model) {
    // Crops and scales the region to the model's 256 by 256 input. Parts beyond the photo are
    // filled by `warp`.
    const Bitmap input = warp(photo,
                              regionTransform(region.left, region.top, region.size, region.size,
                                              poseInputSize, poseInputSize),
                              poseInputSize, poseInputSize);
    return keypointsInPhoto(model(input), region);
}

std::vector<Keypoint> refinedKeypoints(const Bitmap& photo, const SquareRegion& region,
                                       const PoseModelCall& model) {
    auto keypoints = lookAt(photo, region, model);
    if (const auto tighter = regionAroundKeypoints(keypoints)) {
        auto second = lookAt(photo, *tighter, model);
        // On a tie the tighter second look wins.
        if (personScore(second) >= personScore(keypoints)) {
            return second;
        }
    }
    return keypoints;
}

} // namespace

std::vector<BodyObservation> detectBodies(const Bitmap& photo,
                                          const std::vector<DetectorRect>& faces,
                                          const std::vector<Box>& people,
                                          const PoseModelCall& model) {
    std::vector<std::vector<Keypoint>> looks;
    for (const auto& face : faces) {
        looks.push_back(
            refinedKeypoints(photo, bodyRegionFromFace(face, photo.width, photo.height), model));
    }
    // Person boxes are first filtered by face centres. Survivors are then dropped if their
    // keypoints match a body already found, or if the model is not sure enough.
    for (const auto& person : peopleWithoutFaces(people, faces)) {
        auto keypoints =
            refinedKeypoints(photo, bodyRegionFromPerson(person, photo.width, photo.height), model);
        // A person box may show only part of someone whose face was found (legs below a
        // table edge, say): that person has a body already.
        const bool seen = std::any_of(looks.begin(), looks.end(), [&](const auto& look) {
            return samePerson(look, keypoints);
        });
        if (!seen && personScore(keypoints) >= detectedPersonScore) {
            looks.push_back(std::move(keypoints));
        }
    }
    // The whole photo is tried only when both inputs were empty. Person boxes that were all
    // filtered out or rejected do not trigger it.
    if (faces.empty() && people.empty()) {
        auto keypoints =
            refinedKeypoints(photo, wholePhotoRegion(photo.width, photo.height), model);
        if (personScore(keypoints) >= wholePhotoPersonScore) {
            looks.push_back(std::move(keypoints));
        }
    }
    std::vector<BodyObservation> bodies;
    for (const auto& keypoints : looks) {
        bodies.push_back(bodyObservation(keypoints, photo.width, photo.height));
    }
    return bodies;
}

} // namespace modaro::vision
