#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace modaro::vision {

// An upright 8-bit sRGB picture, three interleaved channels, rows top to bottom.
struct Bitmap {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;

    std::uint8_t at(int x, int y, int channel) const {
        return rgb[(static_cast<std::size_t>(y) * width + x) * 3 + channel];
    }
};

struct PixelRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const PixelRect&) const = default;
};

// Maps output pixel centres to source coordinates: src = [a b c; d e f] * (x, y, 1).
struct Affine {
    double a = 1, b = 0, c = 0;
    double d = 0, e = 1, f = 0;
};

// Copies a rectangle that lies inside the bitmap.
Bitmap crop(const Bitmap& source, const PixelRect& rect);

// Samples the source through `outputToSource` into a new bitmap. Downscaling averages
// several bilinear samples per output pixel so that small model inputs do not alias.
// Source positions outside the bitmap take the nearest edge pixel.
Bitmap warp(const Bitmap& source, const Affine& outputToSource, int width, int height);

// The bitmap at half its width and height, each pixel the mean of a 2 x 2 block (an odd
// last row or column is dropped).
Bitmap halved(const Bitmap& source);

// The bitmap with its edges steepened (an unsharp mask): each channel plus `amount` times
// its difference from a Gaussian blur of `sigma` pixels.
Bitmap sharpened(const Bitmap& source, double sigma, double amount);

// Whether the picture has no colour to speak of: every channel within `tolerance` of the
// others in at least greyPixelShare of its pixels (a greyscale photo, or one saved in
// colour with a little chroma noise).
inline constexpr int greyTolerance = 3;
inline constexpr double greyPixelShare = 0.99;
bool isGreyscale(const Bitmap& picture, int tolerance = greyTolerance);

// The affine map that shows the source rectangle (left, top, width, height in source
// pixels) in an output of outWidth x outHeight pixels.
Affine regionTransform(double left, double top, double width, double height, int outWidth,
                       int outHeight);

} // namespace modaro::vision
