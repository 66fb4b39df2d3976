/*
 * Pixel operations on interleaved 8-bit RGB bitmaps, stored row-major with three bytes per pixel:
 * cropping, affine resampling, halving, unsharp sharpening and a greyscale test. warp supersamples
 * each output pixel on a grid sized to the transform's scale and averages bilinear source samples.
 * When the transform has no rotation or shear, warp takes a per-axis path with precomputed samples
 * that yields the same pixels. regionTransform builds the output-to-source map that warp expects.
 * sharpened blurs with gaussianKernel through two blurAlong passes and pushes each value away from
 * its blur.
 */
#include "vision/bitmap.hpp"

#include <algorithm>
#include <cmath>

namespace modaro::vision {

// Nothing is bounds-checked: rect must lie inside source, and the source buffer must hold width *
// height * 3 bytes.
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

// The position is clamped into the image, so samples past an edge repeat the edge pixel. The
// result is added into sum so callers can accumulate supersamples.
void bilinear(const Bitmap& source, double x, double y, std::array<double, 3>& sum) {
    x = std::clamp(x, 0.0, static_cast<double>(source.width - 1));
    y = std::clamp(y, 0.0, static_cast<double>(source.height - 1));
    const int x0 = static_cast<int>(x);
    const int y0 = static_cast<int>(y);
    // On the last column or row, x1 or y1 equals x0 or y0, so the pixel is interpolated with
    // itself.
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

namespace {

// Where one sample of an output row or column falls in the source along that axis: the two
// neighbouring source indices (pre-multiplied by their stride) and the far one's weight.
struct AxisSample {
    // Already a byte offset: the source index times the axis stride.
    std::size_t nearIndex;
    std::size_t farIndex;
    double fraction;
};

// The samples of every output index along one axis of an axis-aligned map, `samples` per
// index, computed with the same expressions, in the same order, as the general path, so that
// both give identical pixels.
std::vector<AxisSample> axisSamples(int count, int samples, double scale, double offset,
                                    int sourceSize, std::size_t stride) {
    std::vector<AxisSample> result;
    result.reserve(static_cast<std::size_t>(count) * samples);
    for (int i = 0; i < count; ++i) {
        for (int s = 0; s < samples; ++s) {
            // The sample's position in output coordinates: with 2 samples, output index 3 samples
            // at 3.25 and 3.75.
            const double o = i + (s + 0.5) / samples;
            const double position =
                std::clamp(scale * o + offset - 0.5, 0.0, static_cast<double>(sourceSize - 1));
            const int near = static_cast<int>(position);
            const int far = std::min(near + 1, sourceSize - 1);
            result.push_back({near * stride, far * stride, position - near});
        }
    }
    return result;
}

// Resizing and cropping (no rotation or shear): every sample position is known per row and
// per column in advance, which makes the model inputs several times cheaper to make.
void warpAxisAligned(const Bitmap& source, const Affine& m, int samples, Bitmap& result) {
    const double weight = 1.0 / (samples * samples);
    // Columns use a stride of 3 and rows use a full row of bytes, so adding one of each gives a
    // pixel's byte offset.
    const auto columns = axisSamples(result.width, samples, m.a, m.c, source.width, 3);
    const auto rows = axisSamples(result.height, samples, m.e, m.f, source.height,
                                  static_cast<std::size_t>(source.width) * 3);
    const std::uint8_t* pixels = source.rgb.data();
    std::uint8_t* out = result.rgb.data();
    for (int y = 0; y < result.height; ++y) {
        const AxisSample* rowSamples = &rows[static_cast<std::size_t>(y) * samples];
        for (int x = 0; x < result.width; ++x) {
            const AxisSample* columnSamples = &columns[static_cast<std::size_t>(x) * samples];
            double sum[3] = {0, 0, 0};
            for (int sy = 0; sy < samples; ++sy) {
                const AxisSample& row = rowSamples[sy];
                const std::uint8_t* upper = pixels + row.nearIndex;
                const std::uint8_t* lower = pixels + row.farIndex;
                const double fy = row.fraction;
                for (int sx = 0; sx < samples; ++sx) {
                    const AxisSample& column = columnSamples[sx];
                    const double fx = column.fraction;
                    for (int c = 0; c < 3; ++c) {
                        const double top = upper[column.nearIndex + c] * (1 - fx) +
                                           upper[column.farIndex + c] * fx;
                        const double bottom = lower[column.nearIndex + c] * (1 - fx) +
                                              lower[column.farIndex + c] * fx;
                        sum[c] += top * (1 - fy) + bottom * fy;
                    }
                }
            }
            for (int c = 0; c < 3; ++c) {
                *out++ = static_cast<std::uint8_t>(std::clamp(sum[c] * weight + 0.5, 0.0, 255.0));
            }
        }
    }
}

} // namespace

// m maps output coordinates to source coordinates (srcX = a*ox + b*oy + c). An empty source gives
// an all-zero output of the requested size.
Bitmap warp(const Bitmap& source, const Affine& m, int width, int height) {
    Bitmap result{width, height, {}};
    result.rgb.resize(static_cast<std::size_t>(width) * height * 3);
    if (source.width == 0 || source.height == 0) {
        return result;
    }
    // One output pixel covers about this many source pixels along each axis.
    const double scaleX = std::hypot(m.a, m.d);
    const double scaleY = std::hypot(m.b, m.e);
    // Shrinking 4000 pixels to 1000 gives scale 4 and a 4 x 4 grid of samples per pixel. Enlarging
    // gives a scale below 1, hence one sample, and the grid is capped at 8 x 8.
    const int samples = std::clamp(static_cast<int>(std::ceil(std::max(scaleX, scaleY))), 1, 8);
    if (m.b == 0 && m.d == 0) {
        warpAxisAligned(source, m, samples, result);
        return result;
    }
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

// An odd last row or column is dropped (5 x 3 becomes 2 x 1), and adding 2 rounds the average of
// the four pixels.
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

namespace {

std::vector<float> gaussianKernel(double sigma) {
    // The radius is ceil(3 sigma) and at least 1: sigma 1 gives 7 taps. The taps are then
    // normalized to sum to 1.
    const int radius = std::max(1, static_cast<int>(std::ceil(3 * sigma)));
    std::vector<float> kernel(2 * radius + 1);
    double sum = 0;
    for (int i = -radius; i <= radius; ++i) {
        const double w = std::exp(-0.5 * i * i / (sigma * sigma));
        kernel[i + radius] = static_cast<float>(w);
        sum += w;
    }
    for (auto& w : kernel) {
        w = static_cast<float>(w / sum);
    }
    return kernel;
}

// One pass of a separable blur along x (`step` 3, `count` width) or y (`step` 3 * width,
// `count` height); samples past either end take the edge pixel.
void blurAlong(std::vector<float>& values, const std::vector<float>& kernel, int lines,
               std::size_t lineStep, int count, std::size_t step) {
    const int radius = static_cast<int>(kernel.size() / 2);
    // A separate buffer keeps the writes of one line from feeding later reads in the same line.
    std::vector<float> row(count);
    for (int line = 0; line < lines; ++line) {
        for (int c = 0; c < 3; ++c) {
            // Each colour channel of each line is blurred on its own, starting at its first byte.
            const std::size_t base = line * lineStep + c;
            for (int i = 0; i < count; ++i) {
                float sum = 0;
                for (int k = -radius; k <= radius; ++k) {
                    const int at = std::clamp(i + k, 0, count - 1);
                    sum += kernel[k + radius] * values[base + at * step];
                }
                row[i] = sum;
            }
            for (int i = 0; i < count; ++i) {
                values[base + i * step] = row[i];
            }
        }
    }
}

} // namespace

// Unsharp masking: with value 100, blur 90 and amount 1 the result is 110, clamped to 0..255. An
// empty picture or a non-positive sigma returns an unchanged copy.
Bitmap sharpened(const Bitmap& source, double sigma, double amount) {
    if (source.width == 0 || source.height == 0 || sigma <= 0) {
        return source;
    }
    const auto kernel = gaussianKernel(sigma);
    std::vector<float> blur(source.rgb.begin(), source.rgb.end());
    const std::size_t rowStep = static_cast<std::size_t>(source.width) * 3;
    // A horizontal pass over every row, then a vertical pass over every column, in float.
    blurAlong(blur, kernel, source.height, rowStep, source.width, 3);
    blurAlong(blur, kernel, source.width, 3, source.height, rowStep);
    Bitmap result = source;
    for (std::size_t i = 0; i < result.rgb.size(); ++i) {
        const double value = source.rgb[i] + amount * (source.rgb[i] - blur[i]);
        result.rgb[i] = static_cast<std::uint8_t>(std::clamp(std::lround(value), 0L, 255L));
    }
    return result;
}

Affine regionTransform(double left, double top, double width, double height, int outWidth,
                       int outHeight) {
    // Output pixel x maps to left + x * width / outWidth: a 2000-pixel span onto 500 outputs gives
    // scale 4.
    return Affine{width / outWidth, 0, left, 0, height / outHeight, top};
}

bool isGreyscale(const Bitmap& picture, int tolerance) {
    const std::size_t pixels = static_cast<std::size_t>(picture.width) * picture.height;
    if (pixels == 0 || picture.rgb.size() < pixels * 3) {
        return false;
    }
    std::size_t coloured = 0;
    for (std::size_t i = 0; i < pixels; ++i) {
        const int r = picture.rgb[i * 3], g = picture.rgb[i * 3 + 1], b = picture.rgb[i * 3 + 2];
        // A pixel counts as coloured when its channel spread exceeds the tolerance.
        coloured += std::max({r, g, b}) - std::min({r, g, b}) > tolerance;
    }
    // The picture is greyscale when coloured pixels are at most the share 1 - greyPixelShare of
    // all pixels. An empty picture or a short buffer returns false.
    return coloured <= (1 - greyPixelShare) * static_cast<double>(pixels);
}

} // namespace modaro::vision
