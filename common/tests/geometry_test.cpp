/*
 * Checks that Rect intersection is the shared area, gives the same result in either argument
 * order, and gives nothing for touching, disjoint, empty or NaN-sized rectangles. Also checks
 * PixelRect containment, its centre and when a Rect counts as empty.
 */
#include "common/geometry.hpp"

#include <cmath>
#include <gtest/gtest.h>

namespace modaro {
namespace {

struct IntersectionCase {
    const char* what;
    Rect a;
    Rect b;
    std::optional<Rect> expected;
};

// Rects are x, y, width, height: {0,0,10,10} and {5,5,10,10} overlap from 5 to 10 on both axes,
// giving {5,5,5,5}. {10,0,5,5} starts where the first ends, so the shared width is zero and the
// result is nothing.
TEST(Geometry, IntersectionIsTheSharedAreaOrNothing) {
    const double nan = std::nan("");
    const IntersectionCase cases[] = {
        {"overlapping corners", {0, 0, 10, 10}, {5, 5, 10, 10}, Rect{5, 5, 5, 5}},
        {"one inside the other", {0, 0, 10, 10}, {2, 3, 4, 5}, Rect{2, 3, 4, 5}},
        {"touching edges share no area", {0, 0, 10, 10}, {10, 0, 5, 5}, std::nullopt},
        {"apart", {0, 0, 1, 1}, {3, 3, 1, 1}, std::nullopt},
        {"empty rectangle", {0, 0, 0, 10}, {0, 0, 10, 10}, std::nullopt},
        {"NaN side", {0, 0, nan, 10}, {0, 0, 10, 10}, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(intersection(c.a, c.b), c.expected) << c.what;
        // Each case runs again with the arguments swapped, so the result must not depend on their
        // order.
        EXPECT_EQ(intersection(c.b, c.a), c.expected) << c.what << " (swapped)";
    }
}

TEST(Geometry, ContainsIsHalfOpenAndEmptinessCountsNaN) {
    // The screen covers x 100 to 2019 and y 50 to 1129, since origin plus size is excluded. Its
    // centre is origin plus half the size: 100 + 960 and 50 + 540.
    const PixelRect screen{100, 50, 1920, 1080};
    EXPECT_TRUE(screen.contains({100, 50}));
    EXPECT_TRUE(screen.contains({2019, 1129}));
    EXPECT_FALSE(screen.contains({2020, 60}));
    EXPECT_FALSE(screen.contains({150, 1130}));
    EXPECT_EQ(screen.centre(), (PixelPoint{1060, 590}));

    // A NaN width or a negative height makes a rectangle empty; a width under one does not.
    EXPECT_TRUE((Rect{0, 0, std::nan(""), 1}.isEmpty()));
    EXPECT_TRUE((Rect{0, 0, 1, -1}.isEmpty()));
    EXPECT_FALSE((Rect{0, 0, 0.5, 0.5}.isEmpty()));
}

} // namespace
} // namespace modaro
