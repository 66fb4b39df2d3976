/*
 * Checks the logo raster size: the longer side after rotation is 3200 px, the other side scales in
 * proportion, and unusable sizes give nothing.
 */
#include "picker/logo_size.hpp"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace modaro::picker {
namespace {

TEST(LogoPixelSize, LongerDisplayedSideIs3200) {
    struct Case {
        double width, height;
        int rotation;
        std::optional<PixelSize> expected;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // For A4, 595*3200/842 is about 2261.3, rounded to 2261. A 90, -90 or 270 turn swaps the
    // sides, while 180 and 360 keep them. Zero, negative, infinite or NaN sides give no size.
    const Case cases[] = {
        {595, 842, 0, PixelSize{2261, 3200}},
        {842, 595, 90, PixelSize{2261, 3200}},
        {842, 595, -90, PixelSize{2261, 3200}},
        {842, 595, 270, PixelSize{2261, 3200}},
        {842, 595, 180, PixelSize{3200, 2261}},
        {595, 842, 360, PixelSize{2261, 3200}},
        {100, 100, 0, PixelSize{3200, 3200}},
        {1, 3000, 0, PixelSize{1, 3200}},
        {1, 30000, 0, PixelSize{1, 3200}}, // 0.107 px still gets one pixel
        {2, 1280, 0, PixelSize{5, 3200}},  // 5.0 exactly
        {3, 1280, 0, PixelSize{8, 3200}},  // 7.5 rounds away from zero
        {0, 100, 0, std::nullopt},
        {100, -1, 0, std::nullopt},
        {inf, 100, 0, std::nullopt},
        {std::nan(""), 100, 0, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(logoPixelSize(c.width, c.height, c.rotation), c.expected)
            << c.width << "x" << c.height << " rotated " << c.rotation;
    }
}

} // namespace
} // namespace modaro::picker
