// The face feature print with the real models on real photos from Debian packages.
#include "vision/faces.hpp"
#include "vision/onnx/detectors.hpp"
#include "vision/vips/decode.hpp"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <vips/vips8>

namespace modaro::vision {
namespace {

namespace fs = std::filesystem;

fs::path skimagePhoto(const char* name) {
    return fs::path(VISION_SKIMAGE_DATA) / name;
}
fs::path opencvPhoto(const char* name) {
    return fs::path(VISION_OPENCV_DATA) / name;
}

class RealDescriptor : public testing::Test {
protected:
    // ASSERT_FALSE only ends this setup. The message is streamed only when the check fails, so
    // `*problem` is dereferenced only when check reported something for one of the three models.
    static void SetUpTestSuite() {
        ::setenv("ORT_DISABLE_TELEMETRY", "1", 1);
        ::setenv("MODARO_MODELS", VISION_MODELS, 1);
        // One Models instance is shared by every test in the suite through the static models_.
        // TearDownTestSuite deletes it and resets the pointer.
        models_ = new Models;
        const auto problem =
            models_->check({faceDetectorModel, faceLandmarkModel, faceFeatureModel});
        ASSERT_FALSE(problem) << *problem;
    }
    static void TearDownTestSuite() {
        delete models_;
        models_ = nullptr;
    }

    // The descriptor of the tallest face in the photo, as "analyze" computes it.
    static std::optional<std::vector<float>> mainFaceDescriptor(const fs::path& file) {
        // Any decode result other than a Bitmap is recorded as a test failure and returns nullopt,
        // so the caller's ASSERT_TRUE stops that test.
        auto decoded = image(file, 2200);
        if (!std::holds_alternative<Bitmap>(decoded)) {
            ADD_FAILURE() << file << " does not decode";
            return std::nullopt;
        }
        const Bitmap& bitmap = std::get<Bitmap>(decoded);
        // tallestFirst puts the tallest detection first, so faces.front() is the face the
        // descriptor is taken from.
        const auto faces = tallestFirst(detectFaces(bitmap, faceModelCall(*models_)));
        if (faces.empty()) {
            ADD_FAILURE() << "no face in " << file;
            return std::nullopt;
        }
        // The lambda captures nothing. It reaches the models through the static models_, which
        // must still be set when descriptor invokes it.
        return descriptor(bitmap, faces.front(), [](const Bitmap& crop) {
            return faceFeaturePrint(crop, landmarkModelCall(*models_),
                                    embeddingModelCall(*models_));
        });
    }

    // The loop runs over a.size(), so both vectors must have the same length. For example, a=(1,0)
    // and b=(1,1) give 1/sqrt(2), about 0.707.
    static double cosine(const std::vector<float>& a, const std::vector<float>& b) {
        double dot = 0, na = 0, nb = 0;
        for (std::size_t i = 0; i < a.size(); ++i) {
            dot += a[i] * b[i];
            na += a[i] * a[i];
            nb += b[i] * b[i];
        }
        return dot / std::sqrt(na * nb);
    }

    static inline Models* models_ = nullptr;
};

TEST_F(RealDescriptor, IsAFiniteUnitVector) {
    const auto features = mainFaceDescriptor(skimagePhoto("astronaut.png"));
    ASSERT_TRUE(features);
    EXPECT_EQ(features->size(), 512u);
    double norm = 0;
    for (float v : *features) {
        ASSERT_TRUE(std::isfinite(v));
        norm += v * v;
    }
    // Each value must be finite and the squares must sum to 1 within 1e-4, as for a unit vector.
    EXPECT_NEAR(norm, 1.0, 1e-4);
}

TEST_F(RealDescriptor, MatchesTheSamePersonAndSeparatesOthers) {
    ASSERT_EQ(VIPS_INIT("vision-descriptor-test"), 0);
    const auto original = skimagePhoto("astronaut.png");
    // The same photo smaller, brighter and coarsely compressed.
    const auto degraded =
        fs::temp_directory_path() / ("vision-degraded-" + std::to_string(::getpid()) + ".jpg");
    (vips::VImage::new_from_file(original.c_str()).resize(0.6).linear(1.1, 8))
        .cast(VIPS_FORMAT_UCHAR)
        .jpegsave(degraded.c_str(), vips::VImage::option()->set("Q", 45));
    // The degraded JPEG is decoded here, before it is removed. It is removed before the asserts,
    // so a failed assert does not leave it in the temporary directory.
    const auto a = mainFaceDescriptor(original);
    const auto b = mainFaceDescriptor(degraded);
    const auto other = mainFaceDescriptor(opencvPhoto("messi5.jpg"));
    fs::remove(degraded);
    ASSERT_TRUE(a && b && other);
    const double same = cosine(*a, *b);
    const double different = cosine(*a, *other);
    std::printf("cosine: same person %.3f, different people %.3f\n", same, different);
    // The same person must score above 0.7 and different people below 0.4.
    EXPECT_GT(same, 0.7);
    EXPECT_LT(different, 0.4);
}

} // namespace
} // namespace modaro::vision
