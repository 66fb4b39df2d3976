/*
 * Provides the matte operations the cut-out relies on: bilinear resampling, counting subject
 * pixels, colour-guided edge refinement, RGBA composition and 4-connected labelling. Resampling is
 * built from per-axis Taps computed once per column and row and shared by every sample.
 * refinedMatte works on a coarse grid of block-averaged colours: it marks sure subject and sure
 * background there, takes box-filtered local mean colours of each, then for every photo pixel
 * blends the steepened coarse value with where the pixel's colour lies between those two means.
 */
#include "vision/matte.hpp"

#include <algorithm>
#include <cmath>

namespace modaro::vision {

namespace {

// Bilinear weights for output position `i` of `outSize` over a source of `inSize`, pixel
// centres aligned.
struct Tap {
    // low and high always lie in 0..inSize-1; at the last source pixel both are inSize-1.
    int low;
    int high;
    float weight; // of `high`
};

Tap tapFor(int i, int outSize, int inSize) {
    // Output centre i + 0.5 mapped back into the source: upscaling 2 to 4, i = 1 gives 1.5 * 2 / 4
    // - 0.5 = 0.25, so low 0, high 1, weight 0.25; i = 0 gives -0.25, clamped to 0 with weight 0.
    const double position = (i + 0.5) * inSize / outSize - 0.5;
    const double clamped = std::clamp(position, 0.0, static_cast<double>(inSize - 1));
    const int low = static_cast<int>(std::floor(clamped));
    // Capping high makes the last column read itself twice instead of reading past the edge.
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
    // Summed-area table with an extra zero row and column: s(x, y) is the sum of all values above
    // and to the left of (x, y), so each window total takes four lookups whatever the radius.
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
            // Dividing by the clipped window's area averages edge windows over fewer values:
            // radius 1 at a corner covers 2 x 2 = 4 values, not 9.
            out.at(x, y) = static_cast<float>(total / ((x1 - x0) * (y1 - y0)));
        }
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
    // Same size returns a copy, so the values stay exactly as they were rather than passing
    // through the interpolation.
    if (matte.width == width && matte.height == height) {
        return matte;
    }
    Matte out(width, height);
    // An empty source gives an all-zero matte of the requested size, since there is nothing to
    // sample.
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
    // Example: 3000 x 2000 gives radius 60 and step 10; a longer side under 200 keeps the minimum
    // radius 4, and 4 / 6 rounds to 0, so the step is raised to 1.
    const int radius = std::max(4, longer / 50);
    return {radius, std::max(1, radius / 6)};
}

namespace {

// The photo's colour averaged over blocks of step x step pixels, one matte per channel.
std::array<Matte, 3> blockColour(const Bitmap& photo, int step) {
    // Rounding up gives the last row and column partial blocks; counts holds their real pixel
    // numbers so their mean is not diluted.
    const int w = (photo.width + step - 1) / step, h = (photo.height + step - 1) / step;
    std::array<Matte, 3> out{Matte(w, h), Matte(w, h), Matte(w, h)};
    std::vector<int> counts(static_cast<std::size_t>(w) * h, 0);
    for (int y = 0; y < photo.height; ++y) {
        for (int x = 0; x < photo.width; ++x) {
            const std::size_t cell = static_cast<std::size_t>(y / step) * w + x / step;
            const std::size_t pixel = (static_cast<std::size_t>(y) * photo.width + x) * 3;
            for (int c = 0; c < 3; ++c) {
                out[c].values[cell] += photo.rgb[pixel + c];
            }
            ++counts[cell];
        }
    }
    for (auto& channel : out) {
        for (std::size_t i = 0; i < channel.values.size(); ++i) {
            channel.values[i] /= static_cast<float>(std::max(counts[i], 1));
        }
    }
    return out;
}

// The mean colour of the pixels `weights` marks, around each grid cell; `count` receives
// how much of the window they fill.
std::array<Matte, 3> localMean(const std::array<Matte, 3>& colour, const Matte& weights, int radius,
                               Matte& count) {
    // Dividing the box mean of colour times weight by the box mean of the weights gives the mean
    // colour of the marked pixels alone; cells with none marked nearby get 0, and `count` lets the
    // caller tell those apart.
    count = boxMean(weights, radius);
    std::array<Matte, 3> mean;
    for (int c = 0; c < 3; ++c) {
        mean[c] = boxMean(product(colour[c], weights), radius);
        for (std::size_t i = 0; i < mean[c].values.size(); ++i) {
            mean[c].values[i] = count.values[i] > 0 ? mean[c].values[i] / count.values[i] : 0.0f;
        }
    }
    return mean;
}

float steepened(float value, float gain) {
    // Example with gain 3: 0.6 becomes 0.8, 0.4 becomes 0.2, and 0.7 becomes 1.1, clamped to 1.
    return std::clamp((value - 0.5f) * gain + 0.5f, 0.0f, 1.0f);
}

} // namespace

Matte refinedMatte(const Matte& coarse, const Bitmap& photo, const Refinement& refinement) {
    const int step = refinement.step;
    const auto colour = blockColour(photo, step);
    const int gw = colour[0].width, gh = colour[0].height;
    // The coarse matte is resampled onto the colour grid so that the sure masks and the colour
    // means share cells.
    const Matte grid = scaledMatte(coarse, gw, gh);
    Matte sure(gw, gh), background(gw, gh);
    for (std::size_t i = 0; i < grid.values.size(); ++i) {
        sure.values[i] = grid.values[i] >= sureSubject ? 1.0f : 0.0f;
        background.values[i] = grid.values[i] <= sureBackground ? 1.0f : 0.0f;
    }
    // The radius in photo pixels becomes a radius in grid cells: 60 at step 10 is 6 cells; at
    // least 1 so a window always reaches the neighbours.
    const int r = std::max(1, refinement.radius / step);
    Matte subjectCount, backgroundCount;
    const auto subjectColour = localMean(colour, sure, r, subjectCount);
    const auto backgroundColour = localMean(colour, background, r, backgroundCount);

    // Two sets of taps: xs and ys read the grid-sized means, while fineX and fineY read the coarse
    // matte at its own resolution, so the value used keeps the coarse matte's detail instead of
    // the grid's.
    const auto xs = tapsFor(photo.width, gw);
    const auto ys = tapsFor(photo.height, gh);
    const auto fineX = tapsFor(photo.width, coarse.width);
    const auto fineY = tapsFor(photo.height, coarse.height);
    Matte out(photo.width, photo.height);
    for (int y = 0; y < photo.height; ++y) {
        for (int x = 0; x < photo.width; ++x) {
            const std::size_t pixel = static_cast<std::size_t>(y) * photo.width + x;
            const float value = sample(coarse, fineX[x], fineY[y]);
            float result = steepened(value, coarseEdgeGain);
            // Between sure subject and sure background the pixel's colour decides: where it
            // lies on the way from the background's colour nearby to the subject's.
            if (value > sureBackground && value < sureSubject &&
                sample(subjectCount, xs[x], ys[y]) > 0.01f &&
                sample(backgroundCount, xs[x], ys[y]) > 0.01f) {
                // along / length is the projection of (pixel − background mean) onto (subject mean
                // − background mean): 0 at the background colour, 1 at the subject colour, clamped
                // beyond either.
                float along = 0, length = 0;
                for (int c = 0; c < 3; ++c) {
                    const float f = sample(subjectColour[c], xs[x], ys[y]);
                    const float b = sample(backgroundColour[c], xs[x], ys[y]);
                    along += (photo.rgb[pixel * 3 + c] - b) * (f - b);
                    length += (f - b) * (f - b);
                }
                const float separation = std::sqrt(length);
                // trust is 0 up to 20 units apart, rises linearly and reaches 1 at 40: means 30
                // apart give 0.5, an even blend of colour estimate and steepened value. trust > 0
                // also implies length > 0, so the division below never divides by zero.
                const float trust =
                    std::clamp((separation - distinctColours) / distinctColours, 0.0f, 1.0f);
                if (trust > 0) {
                    const float byColour = std::clamp(along / length, 0.0f, 1.0f);
                    result = trust * byColour + (1 - trust) * result;
                }
            }
            // Snapping near-0 and near-1 values clears faint haze in the background and leaves the
            // subject fully opaque.
            if (result < refinementSnap) {
                result = 0.0f;
            } else if (result > 1.0f - refinementSnap) {
                result = 1.0f;
            }
            out.values[pixel] = result;
        }
    }
    return out;
}

std::vector<std::uint8_t> cutOut(const Bitmap& photo, const Matte& matte) {
    const std::size_t pixels = static_cast<std::size_t>(photo.width) * photo.height;
    std::vector<std::uint8_t> rgba(pixels * 4, 0);
    for (std::size_t i = 0; i < pixels; ++i) {
        // Alpha is rounded from the clamped matte; pixels that round to 0 keep their zero fill, so
        // every transparent pixel is (0, 0, 0, 0).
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

// Flood fill from each unvisited marked pixel in row-major order, so region ids follow the
// position of each region's first pixel; an explicit vector serves as the stack, so a large region
// does not deepen the call stack.
Regions regionsOf(const std::vector<bool>& marked, int w, int h) {
    Regions regions{std::vector<int>(marked.size(), -1), {}};
    std::vector<std::size_t> stack;
    for (std::size_t start = 0; start < marked.size(); ++start) {
        if (!marked[start] || regions.of[start] >= 0) {
            continue;
        }
        const int id = static_cast<int>(regions.sizes.size());
        std::size_t size = 0;
        // Pixels are labelled when pushed, not when popped, so none enters the stack twice and
        // size counts each exactly once.
        regions.of[start] = id;
        stack.push_back(start);
        while (!stack.empty()) {
            const std::size_t i = stack.back();
            stack.pop_back();
            ++size;
            const int x = static_cast<int>(i % w), y = static_cast<int>(i / w);
            const int nx[4] = {x - 1, x + 1, x, x};
            const int ny[4] = {y, y, y - 1, y + 1};
            for (int k = 0; k < 4; ++k) {
                if (nx[k] < 0 || ny[k] < 0 || nx[k] >= w || ny[k] >= h) {
                    continue;
                }
                const std::size_t j = static_cast<std::size_t>(ny[k]) * w + nx[k];
                if (marked[j] && regions.of[j] < 0) {
                    regions.of[j] = id;
                    stack.push_back(j);
                }
            }
        }
        regions.sizes.push_back(size);
    }
    return regions;
}

} // namespace modaro::vision
