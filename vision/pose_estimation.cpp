#include "vision/pose_estimation.hpp"

#include <algorithm>
#include <array>
#include <string>

namespace modaro::vision {

namespace {

// The pose model's keypoint order (left and right are the person's own).
const std::array<const char*, 17> keypointJoints{
    "nose",          "leftEye",   "rightEye",   "leftEar",   "rightEar",   "leftShoulder",
    "rightShoulder", "leftElbow", "rightElbow", "leftWrist", "rightWrist", "leftHip",
    "rightHip",      "leftKnee",  "rightKnee",  "leftAnkle", "rightAnkle"};

constexpr int leftShoulder = 5;
constexpr int rightShoulder = 6;

} // namespace

SquareRegion bodyRegionFromFace(const DetectorRect& face, int imageWidth, int imageHeight) {
    const double faceWidth = face.width * imageWidth;
    const double faceHeight = face.height * imageHeight;
    const double centreX = (face.x + face.width / 2) * imageWidth;
    const double top = (1.0 - face.maxY()) * imageHeight;
    // A standing adult is about eight face boxes tall; the margin keeps the feet inside.
    const double size = std::max(faceHeight, faceWidth) * 10.0;
    return {centreX - size / 2, top - faceHeight * 1.0, size};
}

SquareRegion wholePhotoRegion(int imageWidth, int imageHeight) {
    const double size = std::max(imageWidth, imageHeight);
    return {(imageWidth - size) / 2, (imageHeight - size) / 2, size};
}

std::vector<Keypoint> keypointsInPhoto(const std::vector<float>& output,
                                       const SquareRegion& region) {
    std::vector<Keypoint> keypoints;
    for (std::size_t i = 0; i + 2 < output.size() && keypoints.size() < keypointJoints.size();
         i += 3) {
        keypoints.push_back({region.left + output[i + 1] * region.size,
                             region.top + output[i] * region.size, output[i + 2]});
    }
    return keypoints;
}

std::optional<SquareRegion> regionAroundKeypoints(const std::vector<Keypoint>& keypoints) {
    double left = 1e18, top = 1e18, right = -1e18, bottom = -1e18;
    int found = 0;
    for (const auto& k : keypoints) {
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
    if (!(size > 0)) {
        return std::nullopt;
    }
    return SquareRegion{(left + right) / 2 - size / 2, (top + bottom) / 2 - size / 2, size};
}

BodyObservation bodyObservation(const std::vector<Keypoint>& keypoints, int imageWidth,
                                int imageHeight) {
    BodyObservation observation;
    const auto detectorPoint = [&](double x, double y, float score) {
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
            observation[keypointJoints[i]] = detectorPoint(k.x, k.y, k.score);
        }
    }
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
    if (keypoints.empty()) {
        return 0;
    }
    double sum = 0;
    for (const auto& k : keypoints) {
        sum += k.score;
    }
    return sum / keypoints.size();
}

} // namespace modaro::vision
