// The object detector, converted from TFLite, with the real model on real photos from Debian
// packages: the converter and the decoding together put boxes where the things are.
#include "vision/onnx/detectors.hpp"
#include "vision/vips/decode.hpp"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>

namespace modaro::vision {
namespace {

namespace fs = std::filesystem;

std::vector<DetectedObject> objectsIn(const fs::path& file) {
    ::setenv("ORT_DISABLE_TELEMETRY", "1", 1);
    ::setenv("MODARO_MODELS", VISION_MODELS, 1);
    auto decoded = image(file, 2200);
    if (!std::holds_alternative<Bitmap>(decoded)) {
        ADD_FAILURE() << file << " does not decode";
        return {};
    }
    Models models;
    return detectObjects(std::get<Bitmap>(decoded), objectModelCall(models),
                         models.lines(objectLabels));
}

bool holds(const Box& outer, const Box& inner, double margin) {
    return inner[0] >= outer[0] - margin && inner[1] >= outer[1] - margin &&
           inner[0] + inner[2] <= outer[0] + outer[2] + margin &&
           inner[1] + inner[3] <= outer[1] + outer[3] + margin;
}

TEST(RealObjects, FindThePlayerAndHisBoots) {
    const auto objects = objectsIn(fs::path(VISION_OPENCV_DATA) / "messi5.jpg");
    // Read off the photo by eye: the player, his two boots.
    const Box player{0.12, 0.19, 0.73, 0.81};
    const Box leftBoot{0.73, 0.72, 0.12, 0.14}, rightBoot{0.44, 0.88, 0.14, 0.11};
    const auto found = [&](const std::string& label, const Box& where) {
        return std::any_of(objects.begin(), objects.end(), [&](const DetectedObject& o) {
            return o.label == label && o.confidence >= objectThreshold && o.confidence <= 1 &&
                   holds(where, o.box, 0.05) && o.box[2] * o.box[3] > 0.3 * where[2] * where[3];
        });
    };
    EXPECT_TRUE(found("Person", player));
    EXPECT_TRUE(found("Footwear", leftBoot));
    EXPECT_TRUE(found("Footwear", rightBoot));
    for (std::size_t i = 1; i < objects.size(); ++i) {
        EXPECT_GE(objects[i - 1].confidence, objects[i].confidence);
    }
}

TEST(RealObjects, NoPeopleInACupOfCoffee) {
    for (const auto& object : objectsIn(fs::path(VISION_SKIMAGE_DATA) / "coffee.png")) {
        EXPECT_NE(object.label, "Person") << object.confidence;
    }
}

} // namespace
} // namespace modaro::vision
