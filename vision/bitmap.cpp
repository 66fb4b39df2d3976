#include "vision/bitmap.hpp"

#include <algorithm>
#include <cmath>

namespace modaro::vision {

Bitmap crop(const Bitmap& source, const PixelRect& rect) {
    Bitmap result{rect.width, rect.height, {}};
    result.rgb.resize(static_cast<std::size_t>(rect.width) * rect.height * 3);
    for (int row = 0; row < rect.height; ++row) {
        const auto* from =
            &source.rgb[(static_cast<std::size_t>(rect.y + row) * source.width + rect.x) * 3];
        std::copy(from, from + static_cast<std::size_t>(rect.width) * 3,
                  &result.rgb[static_cast<std::size_t>(row) * rect.width * 3]);
    }
    return result;
}

namespace {

void bilinear(const Bitmap& source, double x, double y, std::array<double, 3>& sum) {
    x = std::clamp(x, 0.0, static_cast<double>(source.width - 1));
    y = std::clamp(y, 0.0, static_cast<double>(source.height - 1));
    const int x0 = static_cast<int>(x);
    const int y0 = static_cast<int>(y);
    const int x1 = std::min(x0 + 1, source.width - 1);
    const int y1 = std::min(y0 + 1, source.height - 1);
    const double fx = x - x0;
    const double fy = y - y0;
    for (int c = 0; c < 3; ++c) {
        const double top = source.at(x0, y0, c) * (1 - fx) + source.at(x1, y0, c) * fx;
        const double bottom = source.at(x0, y1, c) * (1 - fx) + source.at(x1, y1, c) * fx;
        sum[c] += top * (1 - fy) + bottom * fy;
    }
}

} // namespace

Bitmap warp(const Bitmap& source, const Affine& m, int width, int height) {
    Bitmap result{width, height, {}};
    result.rgb.resize(static_cast<std::size_t>(width) * height * 3);
    if (source.width == 0 || source.height == 0) {
        return result;
    }
    // One output pixel covers about this many source pixels along each axis.
    const double scaleX = std::hypot(m.a, m.d);
    const double scaleY = std::hypot(m.b, m.e);
    const int samples = std::clamp(static_cast<int>(std::ceil(std::max(scaleX, scaleY))), 1, 8);
    const double weight = 1.0 / (samples * samples);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::array<double, 3> sum{};
            for (int sy = 0; sy < samples; ++sy) {
                for (int sx = 0; sx < samples; ++sx) {
                    const double ox = x + (sx + 0.5) / samples;
                    const double oy = y + (sy + 0.5) / samples;
                    const double srcX = m.a * ox + m.b * oy + m.c - 0.5;
                    const double srcY = m.d * ox + m.e * oy + m.f - 0.5;
                    bilinear(source, srcX, srcY, sum);
                }
            }
            auto* out = &result.rgb[(static_cast<std::size_t>(y) * width + x) * 3];
            for (int c = 0; c < 3; ++c) {
                out[c] = static_cast<std::uint8_t>(std::clamp(sum[c] * weight + 0.5, 0.0, 255.0));
            }
        }
    }
    return result;
}

Bitmap halved(const Bitmap& source) {
    Bitmap result{source.width / 2, source.height / 2, {}};
    result.rgb.resize(static_cast<std::size_t>(result.width) * result.height * 3);
    for (int y = 0; y < result.height; ++y) {
        for (int x = 0; x < result.width; ++x) {
            for (int c = 0; c < 3; ++c) {
                const int sum = source.at(2 * x, 2 * y, c) + source.at(2 * x + 1, 2 * y, c) +
                                source.at(2 * x, 2 * y + 1, c) + source.at(2 * x + 1, 2 * y + 1, c);
                result.rgb[(static_cast<std::size_t>(y) * result.width + x) * 3 + c] =
                    static_cast<std::uint8_t>((sum + 2) / 4);
            }
        }
    }
    return result;
}

Affine regionTransform(double left, double top, double width, double height, int outWidth,
                       int outHeight) {
    return Affine{width / outWidth, 0, left, 0, height / outHeight, top};
}

} // namespace modaro::vision
