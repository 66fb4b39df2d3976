/*
 * Checks when stated page boxes are usable: exactly four finite numbers, in either corner order,
 * giving a nonzero, finite width and height.
 */
#include "picker/page_box.hpp"

#include <gtest/gtest.h>
#include <limits>
#include <string>

namespace modaro::picker {
namespace {

TEST(PageBox, FourFiniteNumbersWithAnArea) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        std::string name;
        std::vector<BoxEntry> entries;
        bool sound;
    };
    // The "sides overflow" corners are finite, but their difference, about 3.4e308, exceeds the
    // largest double and becomes infinite.
    const std::vector<Case> cases = {
        {"A4", {0, 0, 595, 842}, true},
        {"corners reversed", {595, 842, 0, 0}, true},
        {"offset", {-10, 20.5, 90, 120.5}, true},
        {"all zero", {0, 0, 0, 0}, false},
        {"no width", {10, 0, 10, 842}, false},
        {"a name among the numbers", {0, 0, std::nullopt, 842}, false},
        {"too large to hold", {0, 0, inf, 842}, false},
        {"not a number", {0, 0, nan, 842}, false},
        {"sides overflow", {-1.7e308, 0, 1.7e308, 842}, false},
        {"three entries", {0, 0, 595}, false},
        {"five entries", {0, 0, 595, 842, 1}, false},
        {"empty", {}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isSoundBox(c.entries), c.sound) << c.name;
    }
}

TEST(PageBox, MediaBoxRequiredCropBoxOptional) {
    const std::vector<BoxEntry> a4 = {0, 0, 595, 842};
    const std::vector<BoxEntry> zero = {0, 0, 0, 0};
    // A media box must be stated and sound. A crop box may be absent, but if it is stated it must
    // be sound.
    EXPECT_TRUE(hasSoundBoxes({a4, std::nullopt}));
    EXPECT_TRUE(hasSoundBoxes({a4, a4}));
    EXPECT_FALSE(hasSoundBoxes({std::nullopt, std::nullopt}));
    EXPECT_FALSE(hasSoundBoxes({std::nullopt, a4}));
    EXPECT_FALSE(hasSoundBoxes({zero, a4}));
    EXPECT_FALSE(hasSoundBoxes({a4, zero}));
}

} // namespace
} // namespace modaro::picker
