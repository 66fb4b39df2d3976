/*
 * Tints one premultiplied pixel. It divides out alpha, converts each channel to linear light, and
 * weighs the channels into a luminance. It then interpolates between the linear dark and light
 * pinks by that luminance, encodes the result back to sRGB and premultiplies again.
 */
#include "picker/tint.hpp"

#include <algorithm>
#include <cmath>

namespace modaro::picker {

namespace {

double toLinear(double encoded) {
    return encoded <= 0.04045 ? encoded / 12.92 : std::pow((encoded + 0.055) / 1.055, 2.4);
}

double toEncoded(double linear) {
    linear = std::clamp(linear, 0.0, 1.0);
    return linear <= 0.0031308 ? linear * 12.92 : 1.055 * std::pow(linear, 1 / 2.4) - 0.055;
}

double channel(std::uint32_t argb, int shift) {
    return double((argb >> shift) & 0xffu);
}

std::uint32_t toByte(double value) {
    // lround rounds halves away from zero, and the clamp keeps the result in the byte range.
    return std::uint32_t(std::clamp(std::lround(value), 0L, 255L));
}

} // namespace

std::uint32_t tintPixel(std::uint32_t premultipliedArgb) {
    const std::uint32_t alpha = premultipliedArgb >> 24;
    // A fully transparent pixel has no colour to recover, and dividing by its alpha would divide
    // by zero.
    if (alpha == 0) {
        return 0;
    }
    const double a = alpha / 255.0;
    const double red = toLinear(channel(premultipliedArgb, 16) / 255.0 / a);
    const double green = toLinear(channel(premultipliedArgb, 8) / 255.0 / a);
    const double blue = toLinear(channel(premultipliedArgb, 0) / 255.0 / a);
    // Clamped because a premultiplied channel above its alpha would push the luminance over 1.
    const double luminance = std::clamp(0.2126 * red + 0.7152 * green + 0.0722 * blue, 0.0, 1.0);
    auto ramp = [&](double dark, double light) {
        const double linear = toLinear(dark) + (toLinear(light) - toLinear(dark)) * luminance;
        return toByte(toEncoded(linear) * a * 255.0);
    };
    return alpha << 24 | ramp(tintDark.red, tintLight.red) << 16 |
           ramp(tintDark.green, tintLight.green) << 8 | ramp(tintDark.blue, tintLight.blue);
}

} // namespace modaro::picker
