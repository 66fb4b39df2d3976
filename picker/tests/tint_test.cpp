/*
 * Checks the pink tint per pixel: the ends of the ramp, alpha kept and colour kept premultiplied,
 * and brightness that follows input luminance rather than hue.
 */
#include "picker/tint.hpp"

#include <gtest/gtest.h>

namespace modaro::picker {
namespace {

// Packs one ARGB word with alpha in the top byte, the layout tintPixel takes and returns.
std::uint32_t argb(std::uint32_t a, std::uint32_t r, std::uint32_t g, std::uint32_t b) {
    return a << 24 | r << 16 | g << 8 | b;
}

TEST(Tint, MapsLuminanceOntoThePinkRampAndKeepsAlpha) {
    struct Case {
        const char* name;
        std::uint32_t in, expected;
    };
    // Black and white give tintDark and tintLight in bytes: 0.59*255 rounds to 150 and 0.16*255 to
    // 41. At alpha 128 the colour is premultiplied, so 0.59*128 = 75.5 rounds to 76.
    const Case cases[] = {
        {"black becomes deep pink", argb(255, 0, 0, 0), argb(255, 150, 41, 97)},
        {"white becomes pale pink", argb(255, 255, 255, 255), argb(255, 255, 207, 237)},
        {"transparent stays transparent", argb(0, 0, 0, 0), 0},
        {"half-transparent white stays premultiplied", argb(128, 128, 128, 128),
         argb(128, 128, 104, 119)},
        {"half-transparent black", argb(128, 0, 0, 0), argb(128, 76, 20, 49)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tintPixel(c.in), c.expected) << c.name << std::hex << " got " << tintPixel(c.in);
    }
}

TEST(Tint, BrighterInputGivesBrighterPinkAndHueIsIgnored) {
    const auto grey = tintPixel(argb(255, 128, 128, 128));
    const auto lighter = tintPixel(argb(255, 200, 200, 200));
    EXPECT_LT((grey >> 8) & 0xff, (lighter >> 8) & 0xff);
    // Pure green is far brighter than pure blue, so it lands nearer the pale end.
    EXPECT_GT((tintPixel(argb(255, 0, 255, 0)) >> 8) & 0xff,
              (tintPixel(argb(255, 0, 0, 255)) >> 8) & 0xff);
    for (std::uint32_t a : {1u, 17u, 200u, 255u}) {
        EXPECT_EQ(tintPixel(argb(a, a, 0, a)) >> 24, a) << "alpha " << a;
        const auto out = tintPixel(argb(a, a, a, a));
        EXPECT_LE((out >> 16) & 0xff, a) << "premultiplied colour never exceeds alpha";
    }
}

} // namespace
} // namespace modaro::picker
