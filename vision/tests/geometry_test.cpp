/*
 * Tests of coordinate conversions and the face and body helpers: detector rectangles and points
 * measured up from the bottom-left are flipped into top-left boxes, face rectangles become
 * whole-pixel crops that must be at least 16 pixels each way, and a descriptor is printed from the
 * crop only after every gate passes. The body tests check which joints survive and how their
 * points are flipped.
 */
#include "vision/body_points.hpp"
#include "vision/faces.hpp"
#include "vision/geometry.hpp"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace modaro::vision {
namespace {

// top = 1 - y - height: y 0.2 with height 0.4 gives 0.4, and y 0.9 with height 0.1 gives 0.0;
// converting back must restore the detector's y.
TEST(Box, FlipsDetectorRectanglesToTopLeft) {
    struct Case {
        DetectorRect rect;
        Box expected;
    };
    const Case cases[] = {
        {{0.1, 0.2, 0.3, 0.4}, {0.1, 0.4, 0.3, 0.4}},
        {{0, 0, 1, 1}, {0, 0, 1, 1}},
        {{0.5, 0.9, 0.1, 0.1}, {0.5, 0.0, 0.1, 0.1}},
    };
    for (const auto& c : cases) {
        const Box b = box(c.rect);
        for (int i = 0; i < 4; ++i) {
            EXPECT_NEAR(b[i], c.expected[i], 1e-12);
        }
        const auto back = detectorRectFromTopLeft(b[0], b[1], b[2], b[3]);
        EXPECT_NEAR(back.y, c.rect.y, 1e-12);
    }
}

// Only y flips, to 1 - y: 0.8 becomes 0.2 and the origin becomes (0, 1).
TEST(Box, FlipsPoints) {
    const auto p = topLeftPoint(0.3, 0.8);
    EXPECT_NEAR(p[0], 0.3, 1e-12);
    EXPECT_NEAR(p[1], 0.2, 1e-12);
    const auto corner = topLeftPoint(0, 0);
    EXPECT_EQ(corner[0], 0);
    EXPECT_EQ(corner[1], 1);
}

// Heights are 0.1, 0.3 and 0.1: b comes first, and the tied a and c keep the order they were given
// in, as a stable sort would.
TEST(TallestFirst, SortsByHeightKeepingDetectorOrderForTies) {
    const DetectorRect a{0.1, 0.1, 0.1, 0.1}, b{0.5, 0.5, 0.05, 0.3}, c{0.7, 0.2, 0.4, 0.1};
    EXPECT_EQ(tallestFirst({a, b, c}), (std::vector<DetectorRect>{b, a, c}));
    EXPECT_EQ(tallestFirst({c, b, a}), (std::vector<DetectorRect>{b, c, a}));
    EXPECT_TRUE(tallestFirst({}).empty());
}

// Face rectangles given by their pixel rows in a 1000 x 1000 image.
DetectorRect rows(double top, double bottom, double left = 100, double right = 200) {
    // Divides by 1000 and flips through detectorRectFromTopLeft, so cases can be written in pixel
    // rows and columns.
    return detectorRectFromTopLeft(left / 1000, top / 1000, (right - left) / 1000,
                                   (bottom - top) / 1000);
}

// Fractional edges widen outward to whole pixels: rows 150.5 to 165.5 become 150 to 166, 16 rows,
// while 150 to 165 is 15 and refused. Past the image the rectangle is clipped first, so columns
// 950 to 1100 keep 50 and rows 990 to 1100 keep only 10, refused.
TEST(CropRectangle, WidensToWholePixelsThenRefusesUnder16) {
    struct Case {
        DetectorRect face;
        std::optional<PixelRect> expected;
    };
    const Case cases[] = {
        {rows(150, 165), std::nullopt},
        {rows(150.5, 165.5), PixelRect{100, 150, 100, 16}},
        {rows(150, 166), PixelRect{100, 150, 100, 16}},
        {rows(100, 200, 100, 115), std::nullopt},
        {rows(100, 200, 100.2, 115.8), PixelRect{100, 100, 16, 100}},
        // Past the edges: clipped to the image before the size check.
        {rows(-50, 60, 950, 1100), PixelRect{950, 0, 50, 60}},
        {rows(990, 1100), std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(cropRectangle(c.face, 1000, 1000), c.expected);
    }
}

Bitmap grey(int width, int height) {
    // The product is computed in int, which holds these sizes.
    return Bitmap{width, height, std::vector<std::uint8_t>(width * height * 3, 128)};
}

// Height is gated in normalised units apart from the 16-pixel crop rule: 0.045 of a 1000-row image
// is 45 pixels, enough for the crop, yet refused while 0.046 passes. A printer vector holding NaN
// or an infinity, or no vector at all, also gives no descriptor.
TEST(Descriptor, AppliesEveryGate) {
    const Bitmap image = grey(1000, 1000);
    // Builds a printer that ignores the crop and returns v.
    const auto fixed = [](std::vector<float> v) {
        return [v](const Bitmap&) {
            return std::optional<std::vector<float>>(v);
        };
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* what;
        DetectorRect face;
        FeaturePrinter printer;
        bool expected;
    };
    const Case cases[] = {
        {"height 0.045", {0.1, 0.1, 0.1, 0.045}, fixed({1, 2}), false},
        {"height 0.046", {0.1, 0.1, 0.1, 0.046}, fixed({1, 2}), true},
        {"crop 15 px wide", {0.1, 0.1, 0.015, 0.2}, fixed({1, 2}), false},
        {"NaN", {0.1, 0.1, 0.1, 0.2}, fixed({1, nan, 2}), false},
        {"infinity", {0.1, 0.1, 0.1, 0.2}, fixed({-inf}), false},
        {"printer gives nothing",
         {0.1, 0.1, 0.1, 0.2},
         [](const Bitmap&) { return std::optional<std::vector<float>>(); },
         false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(descriptor(image, c.face, c.printer).has_value(), c.expected) << c.what;
    }
}

// On a 200 x 100 image a face a quarter wide and half tall gives a 50 x 50 crop, and the printer's
// vector comes back unchanged.
TEST(Descriptor, PrintsTheFaceCropAsDetected) {
    Bitmap image = grey(200, 100);
    std::optional<PixelRect> seen;
    const auto face = detectorRectFromTopLeft(0.25, 0.5, 0.25, 0.5);
    const auto result = descriptor(image, face, [&](const Bitmap& crop) {
        seen = PixelRect{0, 0, crop.width, crop.height};
        return std::optional<std::vector<float>>({0.5f, -0.5f});
    });
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, (std::vector<float>{0.5f, -0.5f}));
    EXPECT_EQ(seen, (PixelRect{0, 0, 50, 50}));
}

// Joints need a confidence of at least 0.2 (0.2 kept, 0.19 dropped), eyes are never reported, and
// a body with no joint left stays as an empty entry. Points flip to top-left, nose y 0.8 becoming
// 0.2 and the ankle at (0, 0) becoming (0, 1), and the float confidence is widened to double.
TEST(BodyPoints, KeepsConfidentJointsAndEveryBody) {
    const std::vector<BodyObservation> observations{
        {{"nose", {0.3, 0.8, 0.2f}}, {"neck", {0.3, 0.7, 0.19f}}, {"leftEye", {0.2, 0.8, 0.9f}}},
        {{"leftKnee", {0.5, 0.5, 0.1f}}},
        {{"rightAnkle", {0, 0, 1.0f}}},
    };
    const auto bodies = bodyPoints(observations);
    ASSERT_EQ(bodies.size(), 3u);
    ASSERT_EQ(bodies[0].size(), 1u); // 0.2 kept, 0.19 dropped, eyes never reported
    EXPECT_NEAR(bodies[0].at("nose")[0], 0.3, 1e-12);
    EXPECT_NEAR(bodies[0].at("nose")[1], 0.2, 1e-12);
    EXPECT_EQ(bodies[0].at("nose")[2], static_cast<double>(0.2f));
    EXPECT_TRUE(bodies[1].empty());
    EXPECT_EQ(bodies[2].at("rightAnkle"), (std::array<double, 3>{0, 1, 1}));
}

} // namespace
} // namespace modaro::vision
