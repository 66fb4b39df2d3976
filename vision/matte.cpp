#include "vision/matte.hpp"

#include <algorithm>
#include <cmath>

namespace modaro::vision {

namespace {

// Bilinear weights for output position `i` of `outSize` over a source of `inSize`, pixel
// centres aligned.
struct Tap {
    int low;
    int high;
    float weight; // of `high`
};

Tap tapFor(int i, int outSize, int inSize) {
    const double position = (i + 0.5) * inSize / outSize - 0.5;
    const double clamped = std::clamp(position, 0.0, static_cast<double>(inSize - 1));
    const int low = static_cast<int>(std::floor(clamped));
    const int high = std::min(low + 1, inSize - 1);
    return {low, high, static_cast<float>(clamped - low)};
}

std::vector<Tap> tapsFor(int outSize, int inSize) {
    std::vector<Tap> taps(outSize);
    for (int i = 0; i < outSize; ++i) {
        taps[i] = tapFor(i, outSize, inSize);
    }
    return taps;
}

float sample(const Matte& m, const Tap& x, const Tap& y) {
    const float top = m.at(x.low, y.low) * (1 - x.weight) + m.at(x.high, y.low) * x.weight;
    const float bottom = m.at(x.low, y.high) * (1 - x.weight) + m.at(x.high, y.high) * x.weight;
    return top * (1 - y.weight) + bottom * y.weight;
}

// Mean over the window of `radius` around each value; windows are cut at the edges and
// averaged over what they hold.
Matte boxMean(const Matte& in, int radius) {
    const int w = in.width, h = in.height;
    std::vector<double> sums(static_cast<std::size_t>(w + 1) * (h + 1), 0.0);
    auto s = [&](int x, int y) -> double& {
        return sums[static_cast<std::size_t>(y) * (w + 1) + x];
    };
    for (int y = 0; y < h; ++y) {
        double row = 0;
        for (int x = 0; x < w; ++x) {
            row += in.at(x, y);
            s(x + 1, y + 1) = s(x + 1, y) + row;
        }
    }
    Matte out(w, h);
    for (int y = 0; y < h; ++y) {
        const int y0 = std::max(0, y - radius), y1 = std::min(h, y + radius + 1);
        for (int x = 0; x < w; ++x) {
            const int x0 = std::max(0, x - radius), x1 = std::min(w, x + radius + 1);
            const double total = s(x1, y1) - s(x0, y1) - s(x1, y0) + s(x0, y0);
            out.at(x, y) = static_cast<float>(total / ((x1 - x0) * (y1 - y0)));
        }
    }
    return out;
}

float luminance(const Bitmap& photo, std::size_t pixel) {
    const auto* p = &photo.rgb[pixel * 3];
    return (0.299f * p[0] + 0.587f * p[1] + 0.114f * p[2]) / 255.0f;
}

// The photo's luminance averaged over blocks of step x step pixels.
Matte blockLuminance(const Bitmap& photo, int step) {
    const int w = (photo.width + step - 1) / step, h = (photo.height + step - 1) / step;
    Matte out(w, h);
    std::vector<int> counts(out.values.size(), 0);
    for (int y = 0; y < photo.height; ++y) {
        const std::size_t rowStart = static_cast<std::size_t>(y) * photo.width;
        for (int x = 0; x < photo.width; ++x) {
            const std::size_t cell = static_cast<std::size_t>(y / step) * w + x / step;
            out.values[cell] += luminance(photo, rowStart + x);
            ++counts[cell];
        }
    }
    for (std::size_t i = 0; i < out.values.size(); ++i) {
        out.values[i] /= static_cast<float>(std::max(counts[i], 1));
    }
    return out;
}

Matte product(const Matte& a, const Matte& b) {
    Matte out(a.width, a.height);
    for (std::size_t i = 0; i < out.values.size(); ++i) {
        out.values[i] = a.values[i] * b.values[i];
    }
    return out;
}

} // namespace

Matte scaledMatte(const Matte& matte, int width, int height) {
    if (matte.width == width && matte.height == height) {
        return matte;
    }
    Matte out(width, height);
    if (matte.width <= 0 || matte.height <= 0) {
        return out;
    }
    const auto xs = tapsFor(width, matte.width);
    const auto ys = tapsFor(height, matte.height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            out.at(x, y) = sample(matte, xs[x], ys[y]);
        }
    }
    return out;
}

std::size_t subjectPixels(const Matte& matte) {
    return static_cast<std::size_t>(
        std::count_if(matte.values.begin(), matte.values.end(), [](float v) { return v >= 0.5f; }));
}

Refinement refinementFor(int width, int height) {
    const int longer = std::max(width, height);
    const int radius = std::max(2, longer / 300);
    return {radius, std::max(1, radius / 4)};
}

Matte refinedMatte(const Matte& coarse, const Bitmap& photo, int radius, float epsilon, int step,
                   float snap) {
    const Matte guide = blockLuminance(photo, step);
    const Matte input = scaledMatte(coarse, guide.width, guide.height);
    const int r = std::max(1, radius / step);
    const Matte meanGuide = boxMean(guide, r);
    const Matte meanInput = boxMean(input, r);
    const Matte meanCross = boxMean(product(guide, input), r);
    const Matte meanSquare = boxMean(product(guide, guide), r);
    Matte a(guide.width, guide.height), b(guide.width, guide.height);
    for (std::size_t i = 0; i < a.values.size(); ++i) {
        const float variance = meanSquare.values[i] - meanGuide.values[i] * meanGuide.values[i];
        const float covariance = meanCross.values[i] - meanGuide.values[i] * meanInput.values[i];
        a.values[i] = covariance / (variance + epsilon);
        b.values[i] = meanInput.values[i] - a.values[i] * meanGuide.values[i];
    }
    const Matte meanA = boxMean(a, r);
    const Matte meanB = boxMean(b, r);
    const auto xs = tapsFor(photo.width, meanA.width);
    const auto ys = tapsFor(photo.height, meanA.height);
    Matte out(photo.width, photo.height);
    for (int y = 0; y < photo.height; ++y) {
        for (int x = 0; x < photo.width; ++x) {
            const std::size_t pixel = static_cast<std::size_t>(y) * photo.width + x;
            float value =
                sample(meanA, xs[x], ys[y]) * luminance(photo, pixel) + sample(meanB, xs[x], ys[y]);
            value = std::clamp(value, 0.0f, 1.0f);
            if (value < snap) {
                value = 0.0f;
            } else if (value > 1.0f - snap) {
                value = 1.0f;
            }
            out.values[pixel] = value;
        }
    }
    return out;
}

std::vector<std::uint8_t> cutOut(const Bitmap& photo, const Matte& matte) {
    const std::size_t pixels = static_cast<std::size_t>(photo.width) * photo.height;
    std::vector<std::uint8_t> rgba(pixels * 4, 0);
    for (std::size_t i = 0; i < pixels; ++i) {
        const auto alpha =
            static_cast<std::uint8_t>(std::lround(std::clamp(matte.values[i], 0.0f, 1.0f) * 255));
        if (alpha == 0) {
            continue;
        }
        rgba[i * 4] = photo.rgb[i * 3];
        rgba[i * 4 + 1] = photo.rgb[i * 3 + 1];
        rgba[i * 4 + 2] = photo.rgb[i * 3 + 2];
        rgba[i * 4 + 3] = alpha;
    }
    return rgba;
}

} // namespace modaro::vision
