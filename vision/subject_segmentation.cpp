/*
 * Builds a subject matte for a photo and checks whether it is usable. A seed box is the union of
 * confidently detected objects other than people and surfaces, and it shapes a trimap whose border
 * band is background. Helpers judge a salient matte by its share of subject pixels, its contact
 * with each side of the frame, and whether a matte keeps the background. Others pad the photo in
 * grey and map the matte back, zoom in on the subject and paste that closer matte into the whole,
 * lift values inside sure objects, keep only large regions and soften the outline. Boxes are x, y,
 * width and height as fractions of the photo.
 */
#include "vision/subject_segmentation.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace modaro::vision {

namespace {

// A box blur of `radius` along one axis, edges repeating the outermost value.
Matte blurredAlong(const Matte& matte, int radius, bool horizontal) {
    Matte out(matte.width, matte.height);
    const int length = horizontal ? matte.width : matte.height;
    const int lines = horizontal ? matte.height : matte.width;
    for (int line = 0; line < lines; ++line) {
        // Positions before the start or past the end clamp to the edge, so the outermost value
        // repeats into the blur.
        auto at = [&](int p) {
            p = std::clamp(p, 0, length - 1);
            return horizontal ? matte.at(p, line) : matte.at(line, p);
        };
        // The window starts centred on position 0, so it spans -radius to radius.
        float sum = 0;
        for (int p = -radius; p <= radius; ++p) {
            sum += at(p);
        }
        for (int p = 0; p < length; ++p) {
            (horizontal ? out.at(p, line) : out.at(line, p)) = sum / float(2 * radius + 1);
            // Slides the window one step by adding the value entering on the right and removing
            // the one leaving on the left; with radius 1 each output is the mean of three values.
            sum += at(p + radius + 1) - at(p - radius);
        }
    }
    return out;
}

} // namespace

bool isSurface(const std::string& label) {
    return label == "Table" || label == "Desk";
}

std::optional<Box> subjectSeedBox(const std::vector<DetectedObject>& objects) {
    std::optional<Box> seed;
    for (const auto& object : objects) {
        // Only confident objects that are neither the person nor a surface count; with none, the
        // result is empty.
        if (object.label == personLabel || isSurface(object.label) ||
            object.confidence < objectSeedConfidence) {
            continue;
        }
        if (!seed) {
            seed = object.box;
            continue;
        }
        // Grows the seed to the union of both boxes: {0.1, 0.1, 0.2, 0.2} and {0.25, 0, 0.1, 0.1}
        // give x 0.1 to 0.35 and y 0 to 0.3, so {0.1, 0, 0.25, 0.3}.
        const double x0 = std::min((*seed)[0], object.box[0]);
        const double y0 = std::min((*seed)[1], object.box[1]);
        const double x1 = std::max((*seed)[0] + (*seed)[2], object.box[0] + object.box[2]);
        const double y1 = std::max((*seed)[1] + (*seed)[3], object.box[1] + object.box[3]);
        seed = Box{x0, y0, x1 - x0, y1 - y0};
    }
    return seed;
}

Trimap subjectTrimap(int w, int h, const std::optional<Box>& seed) {
    Trimap trimap(w, h, TrimapLabel::probableBackground);
    // Without a seed, the probable subject is the middle of the view, inset by middleInset on
    // every side.
    double x0 = middleInset, y0 = middleInset, x1 = 1 - middleInset, y1 = 1 - middleInset;
    if (seed) {
        const auto& b = *seed;
        // Widens the seed by seedMargin of its own width and height on each side; the result may
        // reach past 0 or 1, which only covers more pixels.
        x0 = b[0] - seedMargin * b[2];
        y0 = b[1] - seedMargin * b[3];
        x1 = b[0] + b[2] * (1 + seedMargin);
        y1 = b[1] + b[3] * (1 + seedMargin);
    }
    // The band is a share of the shorter side, at least one pixel.
    const int band = std::max(1, static_cast<int>(std::lround(borderBand * std::min(w, h))));
    for (int y = 0; y < h; ++y) {
        const double v = (y + 0.5) / h;
        for (int x = 0; x < w; ++x) {
            const double u = (x + 0.5) / w;
            // The border band is tested first, so it stays background even inside the seed
            // rectangle; pixels outside both stay probable background.
            if (x < band || y < band || x >= w - band || y >= h - band) {
                trimap.at(x, y) = TrimapLabel::background;
            } else if (u >= x0 && u < x1 && v >= y0 && v < y1) {
                trimap.at(x, y) = TrimapLabel::probableSubject;
            }
        }
    }
    return trimap;
}

bool holdsASubject(const Matte& salient) {
    // An empty matte never holds a subject; otherwise subjectPixels is compared with
    // minimumSubjectShare of all pixels.
    return !salient.values.empty() &&
           subjectPixels(salient) >= minimumSubjectShare * salient.values.size();
}

bool keepsTheBackground(const Matte& answer, const Matte& salient) {
    if (answer.values.empty() || salient.values.empty()) {
        return false;
    }
    // Resizes the salient matte to the answer's size so that their pixels pair up index by index.
    const Matte judge = scaledMatte(salient, answer.width, answer.height);
    double subject = 0, subjectKept = 0, background = 0, backgroundKept = 0;
    for (std::size_t i = 0; i < answer.values.size(); ++i) {
        const bool kept = answer.values[i] >= 0.5f;
        if (judge.values[i] >= 0.5f) {
            subject += 1;
            subjectKept += kept;
        } else {
            background += 1;
            backgroundKept += kept;
        }
    }
    if (subject == 0 || background == 0) {
        return false; // the model cannot judge a photo it takes for all one thing
    }
    // The answer keeps the background when it keeps a larger share of background than of subject:
    // 300 of 900 background pixels (0.33) against 20 of 100 subject pixels (0.2) gives true.
    return backgroundKept / background > subjectKept / subject;
}

namespace {

// Per side (top, bottom, left, right), the share of its band of frameBand pixels that the
// matte marks as subject.
std::array<double, 4> sideContact(const Matte& matte) {
    std::array<double, 4> share{};
    if (matte.values.empty()) {
        return share;
    }
    // The band is clamped to the matte's size; the corners are counted in both a horizontal and a
    // vertical band.
    const int bandX = std::min(frameBand, matte.width), bandY = std::min(frameBand, matte.height);
    const auto marked = [&](int x0, int x1, int y0, int y1) {
        std::size_t kept = 0;
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x) {
                kept += matte.at(x, y) >= 0.5f;
            }
        }
        return static_cast<double>(kept) / (static_cast<double>(x1 - x0) * (y1 - y0));
    };
    share[0] = marked(0, matte.width, 0, bandY);
    share[1] = marked(0, matte.width, matte.height - bandY, matte.height);
    share[2] = marked(0, bandX, 0, matte.height);
    share[3] = marked(matte.width - bandX, matte.width, 0, matte.height);
    return share;
}

} // namespace

bool touchesTheFrame(const Matte& salient) {
    const auto share = sideContact(salient);
    // One side is enough to touch the frame; fillsTheFrame needs all four sides.
    return std::any_of(share.begin(), share.end(), [](double s) { return s >= frameContact; });
}

bool fillsTheFrame(const Matte& salient) {
    const auto share = sideContact(salient);
    return !salient.values.empty() &&
           std::all_of(share.begin(), share.end(), [](double s) { return s >= frameContact; });
}

Bitmap framedInGrey(const Bitmap& photo, int side) {
    // The view is the photo plus framePadding of its size on each side, warped to a side-by-side
    // square whatever the photo's shape: with 0.1 and a photo 1000 wide, it runs from -100 to
    // 1100.
    const double left = -framePadding * photo.width, top = -framePadding * photo.height;
    const double width = photo.width * (1 + 2 * framePadding);
    const double height = photo.height * (1 + 2 * framePadding);
    Bitmap framed = warp(photo, regionTransform(left, top, width, height, side, side), side, side);
    for (int y = 0; y < side; ++y) {
        const double v = top + (y + 0.5) * height / side;
        for (int x = 0; x < side; ++x) {
            const double u = left + (x + 0.5) * width / side;
            // Pixels whose centre falls outside the photo are painted frameGrey, whatever the warp
            // left there.
            if (u < 0 || v < 0 || u >= photo.width || v >= photo.height) {
                auto* pixel = &framed.rgb[(static_cast<std::size_t>(y) * side + x) * 3];
                std::fill(pixel, pixel + 3, frameGrey);
            }
        }
    }
    return framed;
}

namespace {

// The matte's value at (x, y) in its pixel units (pixel centres at whole numbers), bilinear
// between the centres, positions beyond the outermost centres taking the edge's value.
float bilinearAt(const Matte& matte, double x, double y) {
    // Clamping before truncation keeps x0 and y0 inside the matte, so positions past the edges
    // take the edge's value.
    x = std::clamp(x, 0.0, static_cast<double>(matte.width - 1));
    y = std::clamp(y, 0.0, static_cast<double>(matte.height - 1));
    const int x0 = static_cast<int>(x), x1 = std::min(x0 + 1, matte.width - 1);
    const int y0 = static_cast<int>(y), y1 = std::min(y0 + 1, matte.height - 1);
    const auto fx = static_cast<float>(x - x0), fy = static_cast<float>(y - y0);
    const float upper = matte.at(x0, y0) * (1 - fx) + matte.at(x1, y0) * fx;
    const float lower = matte.at(x0, y1) * (1 - fx) + matte.at(x1, y1) * fx;
    return upper * (1 - fy) + lower * fy;
}

} // namespace

Matte unframedMatte(const Matte& framed) {
    // The photo spans framePadding / (1 + 2 framePadding) .. the same from the far side of the
    // view on each axis.
    Matte out(framed.width, framed.height);
    // Maps each output pixel to its place in the framed matte. With framePadding 0.25 and size
    // 100, whole is 1.5 and pixel 0 samples (0.25 + 0.005) / 1.5 * 100 - 0.5 = 16.5.
    const double whole = 1 + 2 * framePadding;
    const auto source = [&](int i, int size) {
        return (framePadding + (i + 0.5) / size) / whole * size - 0.5;
    };
    for (int y = 0; y < out.height; ++y) {
        for (int x = 0; x < out.width; ++x) {
            out.at(x, y) = bilinearAt(framed, source(x, framed.width), source(y, framed.height));
        }
    }
    return out;
}

std::optional<Box> closerLook(const Matte& salient) {
    // Finds the bounding box of pixels at or above 0.5; right and bottom are exclusive, and right
    // stays -1 when no pixel qualifies.
    int left = salient.width, top = salient.height, right = -1, bottom = -1;
    for (int y = 0; y < salient.height; ++y) {
        for (int x = 0; x < salient.width; ++x) {
            if (salient.at(x, y) >= 0.5f) {
                left = std::min(left, x);
                right = std::max(right, x + 1);
                top = std::min(top, y);
                bottom = std::max(bottom, y + 1);
            }
        }
    }
    if (right < 0) {
        return std::nullopt;
    }
    const double w = static_cast<double>(right - left) / salient.width;
    const double h = static_cast<double>(bottom - top) / salient.height;
    // Widens the box by zoomMargin of its size on each side, clipped to the photo.
    const double x0 = std::max(0.0, static_cast<double>(left) / salient.width - zoomMargin * w);
    const double y0 = std::max(0.0, static_cast<double>(top) / salient.height - zoomMargin * h);
    const double x1 = std::min(1.0, static_cast<double>(right) / salient.width + zoomMargin * w);
    const double y1 = std::min(1.0, static_cast<double>(bottom) / salient.height + zoomMargin * h);
    // A box covering more than zoomedShare of the view gives no closer look.
    if ((x1 - x0) * (y1 - y0) > zoomedShare) {
        return std::nullopt;
    }
    return Box{x0, y0, x1 - x0, y1 - y0};
}

Matte withCloserLook(const Matte& whole, const Matte& closer, const Box& box, int maxWidth,
                     int maxHeight) {
    // The width at which the closer matte's pixels keep their scale: 256 pixels over a box 0.25
    // wide gives 1024, clamped between the whole matte's width and the larger of that width and
    // maxWidth.
    const int w = std::clamp(static_cast<int>(std::lround(closer.width / box[2])), whole.width,
                             std::max(whole.width, maxWidth));
    const int h = std::clamp(static_cast<int>(std::lround(closer.height / box[3])), whole.height,
                             std::max(whole.height, maxHeight));
    Matte out = scaledMatte(whole, w, h);
    for (int y = 0; y < h; ++y) {
        // Rows and columns inside the box sample the closer matte; the rest keep the scaled whole
        // matte.
        const double v = ((y + 0.5) / h - box[1]) / box[3];
        if (v < 0 || v >= 1) {
            continue;
        }
        for (int x = 0; x < w; ++x) {
            const double u = ((x + 0.5) / w - box[0]) / box[2];
            if (u >= 0 && u < 1) {
                out.at(x, y) = bilinearAt(closer, u * closer.width - 0.5, v * closer.height - 0.5);
            }
        }
    }
    return out;
}

namespace {

// The value of a salient matte inside a sure object's box (see withSureObjects).
float inSureObject(float value) {
    // A continuous piecewise-linear lift: values up to sureBackground stay, values up to
    // sureObjectEvidence stretch toward 0.5, and values above it map onto 0.5 to 1, so evidence at
    // sureObjectEvidence already counts as subject at the 0.5 threshold.
    if (value <= sureBackground) {
        return value;
    }
    if (value < sureObjectEvidence) {
        return sureBackground + (value - sureBackground) * (0.5f - sureBackground) /
                                    (sureObjectEvidence - sureBackground);
    }
    return 0.5f + 0.5f * (value - sureObjectEvidence) / (1.0f - sureObjectEvidence);
}

} // namespace

Matte withSureObjects(const Matte& salient, const std::vector<DetectedObject>& objects) {
    std::vector<Box> sure;
    for (const auto& object : objects) {
        // The same filter as the seed box, but at sureObjectConfidence.
        if (object.label != personLabel && !isSurface(object.label) &&
            object.confidence >= sureObjectConfidence) {
            sure.push_back(object.box);
        }
    }
    Matte out = salient;
    for (int y = 0; y < salient.height; ++y) {
        const double v = (y + 0.5) / salient.height;
        for (int x = 0; x < salient.width; ++x) {
            const double u = (x + 0.5) / salient.width;
            const bool inside = std::any_of(sure.begin(), sure.end(), [&](const Box& b) {
                return u >= b[0] && u < b[0] + b[2] && v >= b[1] && v < b[1] + b[3];
            });
            if (inside) {
                auto& value = out.values[static_cast<std::size_t>(y) * salient.width + x];
                value = inSureObject(value);
            }
        }
    }
    return out;
}

Matte subjectRegions(const Trimap& decided) {
    std::vector<bool> subject(decided.labels.size());
    for (std::size_t i = 0; i < subject.size(); ++i) {
        // Sure and probable subject labels both count as subject before regions are formed.
        subject[i] = decided.labels[i] == TrimapLabel::subject ||
                     decided.labels[i] == TrimapLabel::probableSubject;
    }
    const auto regions = regionsOf(subject, decided.width, decided.height);
    Matte matte(decided.width, decided.height);
    if (regions.sizes.empty()) {
        return matte;
    }
    const auto largest = *std::max_element(regions.sizes.begin(), regions.sizes.end());
    for (std::size_t i = 0; i < subject.size(); ++i) {
        const int region = regions.of[i];
        // Keeps each region at least keptRegionShare the size of the largest at 1; every other
        // pixel stays 0.
        if (region >= 0 && regions.sizes[region] >= keptRegionShare * largest) {
            matte.values[i] = 1.0f;
        }
    }
    return matte;
}

bool separableSubject(const Matte& matte, double minimumShare) {
    std::vector<bool> subject(matte.values.size());
    std::size_t total = 0;
    for (std::size_t i = 0; i < subject.size(); ++i) {
        subject[i] = matte.values[i] >= 0.5f;
        total += subject[i];
    }
    // No subject pixels, or fewer than minimumShare of the matte, is never separable.
    if (total == 0 || total < minimumShare * matte.values.size()) {
        return false;
    }
    const auto regions = regionsOf(subject, matte.width, matte.height);
    const auto largest = *std::max_element(regions.sizes.begin(), regions.sizes.end());
    std::size_t inThings = 0;
    for (const auto size : regions.sizes) {
        if (size >= speckShare * matte.values.size()) {
            inThings += size;
        }
    }
    // Separable when one region holds largestRegionShare of the subject pixels, or the regions
    // larger than speckShare of the matte hold that much together.
    return largest >= largestRegionShare * total || inThings >= largestRegionShare * total;
}

Matte softenedOutline(const Matte& matte, int radius) {
    if (radius <= 0 || matte.values.empty()) {
        return matte;
    }
    // A horizontal then vertical box blur equals a square box blur of side 2 * radius + 1; a
    // radius of zero or less returns the matte unchanged.
    return blurredAlong(blurredAlong(matte, radius, true), radius, false);
}

} // namespace modaro::vision
