#pragma once

#include <cstdint>

namespace modaro::picker {

struct Rgb {
    double red = 0;
    double green = 0;
    double blue = 0;
};

// The folder tint: darkest parts deep pink, lightest parts pale pink (sRGB components).
inline constexpr Rgb tintDark{0.59, 0.16, 0.38};
inline constexpr Rgb tintLight{1.0, 0.81, 0.93};

// Maps one premultiplied ARGB pixel (cairo's ARGB32 word) onto the ramp from tintDark
// (luminance 0) to tintLight (luminance 1) and keeps its alpha. Luminance and ramp are
// taken in linear light, so mid-tones keep the brightness they had.
std::uint32_t tintPixel(std::uint32_t premultipliedArgb);

} // namespace modaro::picker
