#include "vision/onnx/detectors.hpp"

#include "vision/face_alignment.hpp"
#include "vision/face_detection.hpp"
#include "vision/model_files.hpp"
#include "vision/pose_estimation.hpp"

#include <cmath>

namespace modaro::vision {

std::variant<OnnxModel, std::string> loadModel(OnnxRuntime& runtime, const std::string& name) {
    const auto folder = modelsFolder();
    if (auto problem = checkModelFile(folder, name)) {
        return *problem;
    }
    auto loaded = OnnxModel::load(runtime, folder / name);
    if (auto* error = std::get_if<std::string>(&loaded)) {
        return modelProblem(folder / name, "无法加载（" + *error + "）");
    }
    return loaded;
}

namespace {

// Planar RGB, (value - 127) / 128, as the face models were trained.
std::vector<float> planarCentred(const Bitmap& picture) {
    const std::size_t plane = static_cast<std::size_t>(picture.width) * picture.height;
    std::vector<float> data(plane * 3);
    for (std::size_t i = 0; i < plane; ++i) {
        for (int c = 0; c < 3; ++c) {
            data[c * plane + i] = (picture.rgb[i * 3 + c] - 127.0f) / 128.0f;
        }
    }
    return data;
}

} // namespace

std::vector<DetectorRect> detectFaces(const OnnxModel& detector, const Bitmap& photo) {
    // Tiles of the finer levels show more texture at face size (patterned clothes, foliage),
    // so they must be surer.
    constexpr float wholeThreshold = 0.7f;
    constexpr float tileThreshold = 0.8f;
    // Halved copies of the photo, so that every tile is sampled from a copy at most twice
    // its input size: averaging dozens of samples per input pixel would cost more than the
    // detector itself.
    std::vector<Bitmap> pyramid{photo};
    while (pyramid.back().width / 2 >= detectorInputWidth / 2 &&
           pyramid.back().height / 2 >= detectorInputHeight / 2) {
        pyramid.push_back(halved(pyramid.back()));
    }
    std::vector<FaceCandidate> candidates;
    for (const auto& tile : detectionTiles(photo.width, photo.height)) {
        std::size_t step = 0;
        while (step + 1 < pyramid.size() && tile.width / (1 << (step + 1)) >= detectorInputWidth) {
            ++step;
        }
        const double scale = 1.0 / (1 << step);
        const Bitmap input =
            warp(pyramid[step],
                 regionTransform(tile.left * scale, tile.top * scale, tile.width * scale,
                                 tile.height * scale, detectorInputWidth, detectorInputHeight),
                 detectorInputWidth, detectorInputHeight);
        auto data = planarCentred(input);
        const auto outputs = detector.run(data, {1, 3, detectorInputHeight, detectorInputWidth});
        if (outputs.size() < 2) {
            continue;
        }
        auto found = tileCandidates(outputs[0].data, outputs[1].data, tile, photo.width,
                                    photo.height, tile.level == 0 ? wholeThreshold : tileThreshold);
        candidates.insert(candidates.end(), found.begin(), found.end());
    }
    return faceRects(suppressOverlaps(std::move(candidates), 0.4), photo.width, photo.height);
}

std::optional<std::vector<float>> faceFeaturePrint(const OnnxModel& landmarks,
                                                   const OnnxModel& embedding, const Bitmap& crop) {
    constexpr int landmarkSize = 64;
    const Bitmap small =
        warp(crop, regionTransform(0, 0, crop.width, crop.height, landmarkSize, landmarkSize),
             landmarkSize, landmarkSize);
    std::vector<float> grey(landmarkSize * landmarkSize);
    for (std::size_t i = 0; i < grey.size(); ++i) {
        grey[i] = (0.299f * small.rgb[i * 3] + 0.587f * small.rgb[i * 3 + 1] +
                   0.114f * small.rgb[i * 3 + 2]) /
                  256.0f;
    }
    const auto points = landmarks.run(grey, {1, 1, landmarkSize, landmarkSize});
    if (points.empty()) {
        return std::nullopt;
    }
    std::vector<Point2> inCrop;
    for (std::size_t i = 0; i + 1 < points[0].data.size(); i += 2) {
        inCrop.push_back({points[0].data[i] * crop.width, points[0].data[i + 1] * crop.height});
    }
    const auto five = fivePoints(inCrop);
    if (!five) {
        return std::nullopt;
    }
    const Bitmap aligned = warp(crop, similarityTransform(alignedFacePoints(), *five),
                                alignedFaceSize, alignedFaceSize);
    auto input = planarCentred(aligned);
    auto outputs = embedding.run(input, {1, 3, alignedFaceSize, alignedFaceSize});
    if (outputs.empty()) {
        return std::nullopt;
    }
    std::vector<float> features = std::move(outputs[0].data);
    double norm = 0;
    for (float v : features) {
        norm += static_cast<double>(v) * v;
    }
    norm = std::sqrt(norm);
    for (float& v : features) {
        v = static_cast<float>(v / norm);
    }
    return features;
}

namespace {

std::vector<Keypoint> lookAt(const OnnxModel& pose, const Bitmap& photo,
                             const SquareRegion& region) {
    const Bitmap input = warp(photo,
                              regionTransform(region.left, region.top, region.size, region.size,
                                              poseInputSize, poseInputSize),
                              poseInputSize, poseInputSize);
    std::vector<std::int32_t> data(input.rgb.begin(), input.rgb.end());
    const auto outputs = pose.run(data, {1, poseInputSize, poseInputSize, 3});
    if (outputs.empty()) {
        return {};
    }
    return keypointsInPhoto(outputs[0].data, region);
}

std::vector<Keypoint> refinedKeypoints(const OnnxModel& pose, const Bitmap& photo,
                                       const SquareRegion& region) {
    auto keypoints = lookAt(pose, photo, region);
    if (const auto tighter = regionAroundKeypoints(keypoints)) {
        auto second = lookAt(pose, photo, *tighter);
        if (personScore(second) >= personScore(keypoints)) {
            return second;
        }
    }
    return keypoints;
}

} // namespace

std::vector<BodyObservation> detectBodies(const OnnxModel& pose, const Bitmap& photo,
                                          const std::vector<DetectorRect>& faces) {
    std::vector<BodyObservation> bodies;
    for (const auto& face : faces) {
        const auto keypoints =
            refinedKeypoints(pose, photo, bodyRegionFromFace(face, photo.width, photo.height));
        bodies.push_back(bodyObservation(keypoints, photo.width, photo.height));
    }
    if (faces.empty()) {
        // A person seen from behind or with a hidden face: accept the whole-photo look only
        // when the model is clearly sure, so photos without people stay without bodies.
        const auto keypoints =
            refinedKeypoints(pose, photo, wholePhotoRegion(photo.width, photo.height));
        if (personScore(keypoints) >= 0.45) {
            bodies.push_back(bodyObservation(keypoints, photo.width, photo.height));
        }
    }
    return bodies;
}

} // namespace modaro::vision
