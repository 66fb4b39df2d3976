/*
 * Re-draws a coarse person matte with a colour segmentation and returns it as a matte over the
 * photo. segmentedPersonMatte drives every step: it frames a window on the matte's subject, asks
 * the pose model for the matte's person around it, widens the window by that skeleton, and
 * resamples the coarse matte into the window at the segmentation's size. It may then swap in a
 * body matte, builds the trimap with trimapFromMatte, runs the segmentation and maps its answer
 * back to the photo. Whenever a step cannot go on (no subject, no sure subject or background, a
 * mismatched or too lossy answer) the coarse matte comes back unchanged. The trimap's bands come
 * from a two-pass chamfer distance, and limbs are drawn as thick segments on the grid.
 */
#include "vision/trimap.hpp"

#include "vision/cutout.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <tuple>
#include <utility>

namespace modaro::vision {

// Takes the bounding box of the coarse cells at 0.5 or more and maps it to photo pixels by the
// stretch ratios. It joins both ends of every limb, grows the box by the margin and clamps it to
// the photo. Example: coarse 100 wide over a 1000-pixel photo with subject columns 20..59 gives
// left 200 and right 600. If the box is 400 by 300, the margin is 0.15 × 400 = 60, so the window
// runs from 140 to 660.
std::optional<PixelRect> segmentationWindow(const Matte& coarse, int photoWidth, int photoHeight,
                                            const std::vector<Limb>& limbs) {
    // The minimums start past the grid and the maximums at -1, so the first subject cell sets all
    // four, and x1 still at -1 means there is no subject.
    int x0 = coarse.width, y0 = coarse.height, x1 = -1, y1 = -1;
    for (int y = 0; y < coarse.height; ++y) {
        for (int x = 0; x < coarse.width; ++x) {
            if (coarse.at(x, y) >= 0.5f) {
                x0 = std::min(x0, x);
                x1 = std::max(x1, x);
                y0 = std::min(y0, y);
                y1 = std::max(y1, y);
            }
        }
    }
    // An empty coarse matte also leaves x1 at -1, so the divisions below never see a zero width.
    if (x1 < 0 || photoWidth <= 0 || photoHeight <= 0) {
        return std::nullopt;
    }
    const double sx = static_cast<double>(photoWidth) / coarse.width;
    const double sy = static_cast<double>(photoHeight) / coarse.height;
    // The +1 takes the far edge of the last cell: a single subject cell at x = 0 covers photo
    // pixels [0, sx).
    double left = x0 * sx, right = (x1 + 1) * sx;
    double top = y0 * sy, bottom = (y1 + 1) * sy;
    for (const auto& limb : limbs) {
        left = std::min({left, limb.x0, limb.x1});
        right = std::max({right, limb.x0, limb.x1});
        top = std::min({top, limb.y0, limb.y1});
        bottom = std::max({bottom, limb.y0, limb.y1});
    }
    const double margin = windowMargin * std::max(right - left, bottom - top);
    // Left and top are clamped to at most size - 1 and right and bottom to at least left + 1 and
    // top + 1, so the rectangle is never empty, even when limbs lie outside the photo.
    const int l = std::clamp(static_cast<int>(std::floor(left - margin)), 0, photoWidth - 1);
    const int t = std::clamp(static_cast<int>(std::floor(top - margin)), 0, photoHeight - 1);
    const int r = std::clamp(static_cast<int>(std::ceil(right + margin)), l + 1, photoWidth);
    const int b = std::clamp(static_cast<int>(std::ceil(bottom + margin)), t + 1, photoHeight);
    return PixelRect{l, t, r - l, b - t};
}

// Counts keypoints scoring at least limbScore and maps each into a matte cell by the
// matte-to-photo ratio. Joints off the grid count as found but not on the matte. Example: 5 found
// with 3 on the subject gives 6 >= 5, true; with 2 on it, 4 < 5, false.
bool poseOnMatte(const std::vector<Keypoint>& keypoints, const Matte& coarse, int photoWidth,
                 int photoHeight) {
    if (coarse.width <= 0 || coarse.height <= 0 || photoWidth <= 0 || photoHeight <= 0) {
        return false;
    }
    int found = 0, onMatte = 0;
    for (const auto& point : keypoints) {
        if (point.score < limbScore) {
            continue;
        }
        ++found;
        const int x = static_cast<int>(std::floor(point.x * coarse.width / photoWidth));
        const int y = static_cast<int>(std::floor(point.y * coarse.height / photoHeight));
        onMatte +=
            x >= 0 && y >= 0 && x < coarse.width && y < coarse.height && coarse.at(x, y) >= 0.5f;
    }
    // found > 0 rejects a pose with no confident joint at all.
    return found > 0 && 2 * onMatte >= found;
}

// The forward pass pulls distances from the left and upper neighbours, and the backward pass from
// the right and lower ones; both are needed for every direction to be reached. Steps cost 3
// straight and 4 diagonal, divided by 3 at the end: one diagonal step gives 1.33 against a true
// 1.41, and two straight steps give 2. inside must hold width × height entries.
std::vector<float> distanceTo(const std::vector<bool>& inside, int width, int height) {
    // Two passes of the 3-4 chamfer mask, in thirds of a pixel.
    constexpr float far = 1e9f;
    // far marks pixels not yet reached; adding 3 or 4 to 1e9f rounds back to 1e9f in float, so
    // unreached pixels stay exactly far.
    std::vector<float> d(inside.size(), far);
    for (std::size_t i = 0; i < inside.size(); ++i) {
        if (inside[i]) {
            d[i] = 0;
        }
    }
    const auto at = [&](int x, int y) -> float& {
        return d[static_cast<std::size_t>(y) * width + x];
    };
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            float& v = at(x, y);
            if (x > 0) {
                v = std::min(v, at(x - 1, y) + 3);
            }
            if (y > 0) {
                v = std::min(v, at(x, y - 1) + 3);
                if (x > 0) {
                    v = std::min(v, at(x - 1, y - 1) + 4);
                }
                if (x + 1 < width) {
                    v = std::min(v, at(x + 1, y - 1) + 4);
                }
            }
        }
    }
    for (int y = height - 1; y >= 0; --y) {
        for (int x = width - 1; x >= 0; --x) {
            float& v = at(x, y);
            if (x + 1 < width) {
                v = std::min(v, at(x + 1, y) + 3);
            }
            if (y + 1 < height) {
                v = std::min(v, at(x, y + 1) + 3);
                if (x + 1 < width) {
                    v = std::min(v, at(x + 1, y + 1) + 4);
                }
                if (x > 0) {
                    v = std::min(v, at(x - 1, y + 1) + 4);
                }
            }
        }
    }
    // Values still at far are left as far rather than divided, so an input with no inside pixel
    // returns far everywhere.
    for (auto& v : d) {
        v = v >= far ? far : v / 3;
    }
    return d;
}

// Emits one limb for each joint pair in the table whose two joints both exist and score at least
// minimumScore, in table order; a missing or weak joint only drops its own segments.
std::vector<Limb> limbsOf(const std::vector<Keypoint>& keypoints, float minimumScore) {
    // COCO joints: shoulders 5, 6; elbows 7, 8; wrists 9, 10; hips 11, 12; knees 13, 14;
    // ankles 15, 16.
    static constexpr std::array<std::pair<int, int>, 12> segments = {{
        {5, 7},
        {7, 9},
        {6, 8},
        {8, 10},
        {11, 13},
        {13, 15},
        {12, 14},
        {14, 16},
        {5, 6},
        {11, 12},
        {5, 11},
        {6, 12},
    }};
    std::vector<Limb> limbs;
    for (const auto& [a, b] : segments) {
        // The index check lets a list shorter than the highest joint drop those segments instead
        // of reading past its end.
        if (static_cast<std::size_t>(std::max(a, b)) < keypoints.size() &&
            keypoints[a].score >= minimumScore && keypoints[b].score >= minimumScore) {
            double x1 = keypoints[b].x, y1 = keypoints[b].y;
            // Forearms and shins go on into the hand and the foot.
            const bool extremity = b == 9 || b == 10 || b == 15 || b == 16;
            // Example: elbow at (100, 200) and wrist at (100, 300) move the end 25 further on, to
            // (100, 325); the start stays on joint a.
            if (extremity) {
                x1 += (x1 - keypoints[a].x) * extremityShare;
                y1 += (y1 - keypoints[a].y) * extremityShare;
            }
            limbs.push_back({keypoints[a].x, keypoints[a].y, x1, y1});
        }
    }
    return limbs;
}

// limbs are taken at limbScore and skeleton segments at the looser skeletonScore. The skeleton
// also gets the trunk's diagonals, each confident head point as a zero-length segment, and finally
// the limbs.
PoseFigure figureOf(const std::vector<Keypoint>& keypoints) {
    PoseFigure figure;
    figure.limbs = limbsOf(keypoints);
    constexpr int leftShoulder = 5, rightShoulder = 6, leftHip = 11, rightHip = 12;
    const auto found = [&](int joint, float score) {
        return static_cast<std::size_t>(joint) < keypoints.size() &&
               keypoints[joint].score >= score;
    };
    // Without both shoulders, shoulderWidth stays 0, which turns off every reach test in
    // trimapFromMatte, and headAndShoulders stays false.
    if (found(leftShoulder, limbScore) && found(rightShoulder, limbScore)) {
        const auto& l = keypoints[leftShoulder];
        const auto& r = keypoints[rightShoulder];
        figure.shoulderWidth = std::hypot(l.x - r.x, l.y - r.y);
        figure.shoulders = {l.x, l.y, r.x, r.y};
        constexpr int leftElbow = 7, rightElbow = 8;
        figure.headAndShoulders = !found(leftElbow, limbScore) && !found(rightElbow, limbScore);
    }
    figure.skeleton = limbsOf(keypoints, skeletonScore);
    for (const auto& [a, b] :
         {std::pair{leftShoulder, rightHip}, std::pair{rightShoulder, leftHip}}) {
        if (found(a, skeletonScore) && found(b, skeletonScore)) {
            figure.skeleton.push_back(
                {keypoints[a].x, keypoints[a].y, keypoints[b].x, keypoints[b].y});
        }
    }
    // The head's joints come first: nose, eyes, ears.
    constexpr int headJoints = 5;
    for (int joint = 0; joint < headJoints; ++joint) {
        if (found(joint, limbScore)) {
            const auto& p = keypoints[joint];
            // A zero-length segment makes markSegment draw a disc of the half width around the
            // point.
            figure.skeleton.push_back({p.x, p.y, p.x, p.y});
        }
    }
    figure.skeleton.insert(figure.skeleton.end(), figure.limbs.begin(), figure.limbs.end());
    return figure;
}

// Moves every point by the window's origin, then scales; the shoulder width is only scaled.
// Example: window x 140, scale 0.5, photo x 340 becomes 100. Shoulders that are all 0 land on the
// negative origin, but they are read only when headAndShoulders holds, which needs both shoulders.
PoseFigure figureInWindow(const PoseFigure& figure, const PixelRect& window, double scale) {
    const auto moved = [&](const std::vector<Limb>& limbs) {
        std::vector<Limb> out;
        for (const auto& limb : limbs) {
            out.push_back({(limb.x0 - window.x) * scale, (limb.y0 - window.y) * scale,
                           (limb.x1 - window.x) * scale, (limb.y1 - window.y) * scale});
        }
        return out;
    };
    const auto& s = figure.shoulders;
    return {moved(figure.limbs),
            moved(figure.skeleton),
            figure.shoulderWidth * scale,
            {(s.x0 - window.x) * scale, (s.y0 - window.y) * scale, (s.x1 - window.x) * scale,
             (s.y1 - window.y) * scale},
            figure.headAndShoulders};
}

namespace {

// Marks the pixels within `radius` of the segment (pixel centres).
void markSegment(std::vector<bool>& marked, int w, int h, const Limb& limb, double radius) {
    // Only the segment's box grown by the radius is scanned, clamped to the grid. A box wholly off
    // the grid leaves the range empty and marks nothing.
    const int x0 = std::max(0, static_cast<int>(std::floor(std::min(limb.x0, limb.x1) - radius)));
    const int x1 =
        std::min(w - 1, static_cast<int>(std::ceil(std::max(limb.x0, limb.x1) + radius)));
    const int y0 = std::max(0, static_cast<int>(std::floor(std::min(limb.y0, limb.y1) - radius)));
    const int y1 =
        std::min(h - 1, static_cast<int>(std::ceil(std::max(limb.y0, limb.y1) + radius)));
    const double dx = limb.x1 - limb.x0, dy = limb.y1 - limb.y0;
    const double length2 = dx * dx + dy * dy;
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) {
            const double px = x + 0.5 - limb.x0, py = y + 0.5 - limb.y0;
            // t is the pixel centre's projection onto the segment, clamped to [0, 1], so the
            // nearest point never passes an end. A zero-length segment uses t = 0, a disc.
            // Example: segment (0,0)–(10,0), radius 2, pixel (4,1) with centre (4.5, 1.5) gives t
            // 0.45 and distance 1.5, so it is marked.
            const double t =
                length2 > 0 ? std::clamp((px * dx + py * dy) / length2, 0.0, 1.0) : 0.0;
            if (std::hypot(px - t * dx, py - t * dy) <= radius) {
                marked[static_cast<std::size_t>(y) * w + x] = true;
            }
        }
    }
}

} // namespace

// Labels are chosen in a fixed order: beyond bodyReach first, then limbs, then the matte's
// subject, then far background, then probable. Every band is a share of the grid's longer side.
// Example on 720 × 540: half width 4.32, inset 14.4, limb band 36, and a matte band of 21.6 with
// limbs or 72 without.
Trimap trimapFromMatte(const Matte& matte, const PoseFigure& figure,
                       const std::vector<bool>& probable) {
    const int w = matte.width, h = matte.height;
    const std::size_t n = matte.values.size();
    const double longer = std::max(w, h);
    // The floor of 1 keeps limbs at least a pixel wide on small grids.
    const double halfWidth = std::max(1.0, limbHalfWidth * longer);
    std::vector<bool> onLimb(n, false);
    for (const auto& limb : figure.limbs) {
        markSegment(onLimb, w, h, limb, halfWidth);
    }
    std::vector<bool> subject(n), outside(n);
    for (std::size_t i = 0; i < n; ++i) {
        subject[i] = matte.values[i] >= 0.5f;
        outside[i] = !subject[i];
    }
    // depth is how far a subject pixel lies inside the subject; fromMatte is how far an outside
    // pixel lies from it.
    const auto depth = distanceTo(outside, w, h);
    const auto fromMatte = distanceTo(subject, w, h);
    // Starting from the limb bands puts every limb pixel at skeleton distance 0, so the bodyReach
    // test below never overrides a limb.
    std::vector<bool> onSkeleton = onLimb;
    for (const auto& limb : figure.skeleton) {
        markSegment(onSkeleton, w, h, limb, halfWidth);
    }
    const auto fromSkeleton = distanceTo(onSkeleton, w, h);
    // False whenever shoulderWidth is 0. Example: a shoulder width of 100 grid pixels cuts off at
    // 75, and keeps the matte sure only within 22.5.
    const auto beyond = [&](std::size_t i, double reach) {
        return figure.shoulderWidth > 0 && fromSkeleton[i] > reach * figure.shoulderWidth;
    };
    const double inset = sureInset * longer, limbBand = limbReach * longer;
    const double matteBand = (figure.limbs.empty() ? matteReach : outlineReach) * longer;
    const auto& shoulders = figure.shoulders;
    const double spread = torsoSpread * figure.shoulderWidth;
    const double torsoLeft = std::min(shoulders.x0, shoulders.x1) - spread;
    const double torsoRight = std::max(shoulders.x0, shoulders.x1) + spread;
    const double torsoTop = std::min(shoulders.y0, shoulders.y1) - spread;
    // Pixel centres come from i % w and i / w. The area has no lower bound: a column torsoSpread
    // wider than the shoulders on each side, from torsoSpread above the higher shoulder downward.
    // Example: level shoulders at x 200..300 give columns 175..325.
    const auto belowTheShoulders = [&](std::size_t i) {
        const double x = static_cast<double>(i % w) + 0.5, y = static_cast<double>(i / w) + 0.5;
        return figure.headAndShoulders && y >= torsoTop && x >= torsoLeft && x <= torsoRight;
    };
    Trimap trimap(w, h);
    for (std::size_t i = 0; i < n; ++i) {
        if (beyond(i, bodyReach)) {
            // What the matte takes in out there is for the colours to decide.
            trimap.labels[i] =
                subject[i] ? TrimapLabel::probableBackground : TrimapLabel::background;
        } else if (onLimb[i]) {
            trimap.labels[i] = TrimapLabel::subject;
        } else if (subject[i]) {
            const bool sure = matte.values[i] >= sureSubjectLevel && depth[i] > inset &&
                              !beyond(i, sureBodyReach);
            trimap.labels[i] = sure ? TrimapLabel::subject : TrimapLabel::probableSubject;
        } else if (fromMatte[i] > matteBand && fromSkeleton[i] > limbBand &&
                   !(i < probable.size() && probable[i] && belowTheShoulders(i))) {
            trimap.labels[i] = TrimapLabel::background;
        } else {
            trimap.labels[i] = i < probable.size() && probable[i] ? TrimapLabel::probableSubject
                                                                  : TrimapLabel::probableBackground;
        }
    }
    return trimap;
}

namespace {

// The regions of a matte's subject (values at least one half) and which of them hold part
// of the person's subject (same grid).
struct RegionsBesideThePerson {
    Regions regions;
    std::vector<bool> holdThePerson;
    std::size_t subject = 0;
    bool holdsThePerson(int region) const {
        return region >= 0 && holdThePerson[static_cast<std::size_t>(region)];
    }
};

// Marks cells of matte at 0.5 or more, splits them into regions, and flags each region with at
// least one cell where person is also 0.5 or more. person must be on matte's grid; both callers
// check the sizes first.
RegionsBesideThePerson regionsBesideThePerson(const Matte& matte, const Matte& person) {
    const std::size_t n = matte.values.size();
    std::vector<bool> marked(n);
    for (std::size_t i = 0; i < n; ++i) {
        marked[i] = matte.values[i] >= 0.5f;
    }
    RegionsBesideThePerson found{regionsOf(marked, matte.width, matte.height), {}, 0};
    found.holdThePerson.assign(found.regions.sizes.size(), false);
    for (std::size_t i = 0; i < n; ++i) {
        found.subject += marked[i];
        if (found.regions.of[i] >= 0 && person.values[i] >= 0.5f) {
            found.holdThePerson[static_cast<std::size_t>(found.regions.of[i])] = true;
        }
    }
    return found;
}

} // namespace

// An empty result on mismatched sizes is read by trimapFromMatte as no evidence. Otherwise every
// cell of a region touching the start's subject is marked, however far it reaches.
std::vector<bool> salientPersonEvidence(const Matte& salient, const Matte& start) {
    if (salient.width != start.width || salient.height != start.height) {
        return {};
    }
    const auto found = regionsBesideThePerson(salient, start);
    std::vector<bool> evidence(salient.values.size(), false);
    for (std::size_t i = 0; i < evidence.size(); ++i) {
        evidence[i] = found.holdsThePerson(found.regions.of[i]);
    }
    return evidence;
}

// Clears regions that touch none of the person's subject and hold at least otherPersonShare of the
// body's subject cells. Example: with 10000 subject cells, a 500-cell region away from the person
// is cleared and a 30-cell strand stays. Regions touching the person stay whatever their size.
Matte bodyOfThePerson(const Matte& body, const Matte& person) {
    if (body.width != person.width || body.height != person.height) {
        return body;
    }
    const auto found = regionsBesideThePerson(body, person);
    const auto someoneElse = [&](int region) {
        return region >= 0 && !found.holdsThePerson(region) &&
               static_cast<double>(found.regions.sizes[static_cast<std::size_t>(region)]) >=
                   otherPersonShare * static_cast<double>(found.subject);
    };
    Matte kept = body;
    for (std::size_t i = 0; i < kept.values.size(); ++i) {
        if (someoneElse(found.regions.of[i])) {
            kept.values[i] = 0.0f;
        }
    }
    return kept;
}

// Samples the centres of nine equal parts of the segment, at t = (i + 0.5) / 9, in the matte's own
// grid; five or more on subject cells are needed. Samples off the grid count as off.
bool limbOnMatte(const Limb& limb, const Matte& matte) {
    constexpr int samples = 9;
    int on = 0;
    for (int i = 0; i < samples; ++i) {
        const double t = (i + 0.5) / samples;
        const int x = static_cast<int>(std::floor(limb.x0 + t * (limb.x1 - limb.x0)));
        const int y = static_cast<int>(std::floor(limb.y0 + t * (limb.y1 - limb.y0)));
        on += x >= 0 && y >= 0 && x < matte.width && y < matte.height && matte.at(x, y) >= 0.5f;
    }
    return 2 * on >= samples;
}

// Example: 4 limbs on the person matte and 3 on the body gives 3 >= 3, true; 2 gives false. With
// no limbs, 0 >= 0 holds and the body matte is accepted.
bool bodyMatteHoldsTheLimbs(const std::vector<Limb>& limbs, const Matte& body,
                            const Matte& person) {
    const auto on = [&](const Matte& matte) {
        return std::count_if(limbs.begin(), limbs.end(),
                             [&](const Limb& limb) { return limbOnMatte(limb, matte); });
    };
    return static_cast<double>(on(body)) >= bodyLimbShare * static_cast<double>(on(person));
}

// The scale is grid cells per photo pixel, and the output covers the whole photo at that scale.
// Example: a 1000-pixel window decided at 720 gives 0.72, so a 2000 × 1500 photo becomes 1440 ×
// 1080. Each output cell's centre is mapped to photo pixels, then into the window, then to a
// decided cell.
Matte segmentedMatte(const Trimap& decided, const PixelRect& window, int photoWidth,
                     int photoHeight) {
    const double scale = static_cast<double>(decided.width) / window.width;
    const int gw = std::max(1, static_cast<int>(std::lround(photoWidth * scale)));
    const int gh = std::max(1, static_cast<int>(std::lround(photoHeight * scale)));
    Matte matte(gw, gh);
    for (int gy = 0; gy < gh; ++gy) {
        const double y = (gy + 0.5) * photoHeight / gh - window.y;
        // Rows and columns outside the window are skipped and keep the value Matte(gw, gh) starts
        // with.
        if (y < 0 || y >= window.height) {
            continue;
        }
        // The min keeps rounding at the far edge from indexing past the last row; the same holds
        // for columns below.
        const int sy =
            std::min(decided.height - 1, static_cast<int>(y * decided.height / window.height));
        for (int gx = 0; gx < gw; ++gx) {
            const double x = (gx + 0.5) * photoWidth / gw - window.x;
            if (x < 0 || x >= window.width) {
                continue;
            }
            const int sx =
                std::min(decided.width - 1, static_cast<int>(x * decided.width / window.width));
            const auto label = decided.at(sx, sy);
            matte.at(gx, gy) =
                label == TrimapLabel::subject || label == TrimapLabel::probableSubject ? 1.0f
                                                                                       : 0.0f;
        }
    }
    return matte;
}

namespace {

// The coarse matte (stretched over the photo) seen through the window at w x h, bilinear.
Matte matteInWindow(const Matte& coarse, const PixelRect& window, int photoWidth, int photoHeight,
                    int w, int h) {
    // Each output centre maps to photo pixels, then to source cell coordinates less 0.5 so the
    // centres line up, clamped to the grid. Example: coarse 100 wide over 1000 photo pixels: x 505
    // gives 50.0, cell 50 alone; x 510 gives 50.5, half of 50 and half of 51.
    Matte out(w, h);
    const auto at = [&](double position, int size, int photoSize) {
        const double p = std::clamp(position * size / photoSize - 0.5, 0.0, size - 1.0);
        const int low = static_cast<int>(p);
        return std::tuple{low, std::min(low + 1, size - 1), static_cast<float>(p - low)};
    };
    for (int y = 0; y < h; ++y) {
        const auto [y0, y1, fy] =
            at(window.y + (y + 0.5) * window.height / h, coarse.height, photoHeight);
        for (int x = 0; x < w; ++x) {
            const auto [x0, x1, fx] =
                at(window.x + (x + 0.5) * window.width / w, coarse.width, photoWidth);
            const float top = coarse.at(x0, y0) * (1 - fx) + coarse.at(x1, y0) * fx;
            const float bottom = coarse.at(x0, y1) * (1 - fx) + coarse.at(x1, y1) * fx;
            out.at(x, y) = top * (1 - fy) + bottom * fy;
        }
    }
    return out;
}

// Without one sure subject and one sure background pixel the segmentation has nothing to learn
// from, so the caller keeps the coarse matte.
bool holdsBoth(const Trimap& trimap) {
    const auto has = [&](TrimapLabel label) {
        return std::find(trimap.labels.begin(), trimap.labels.end(), label) != trimap.labels.end();
    };
    return has(TrimapLabel::subject) && has(TrimapLabel::background);
}

// The body matte of the square around the window, seen through the window at w x h;
// nothing when the model sees no body there.
std::optional<Matte> bodyMatteInWindow(const Bitmap& photo, const PixelRect& window, int w, int h,
                                       const PersonMatteCall& bodyMatte) {
    // The square takes the window's longer side, centred on it. Example: a window of 400 × 600 at
    // (100, 50) gives side 600 and left 0, and the window then sits at (100, 0) inside the square.
    // matteInWindow treats the square as the photo. An answer of the wrong size, or with no value
    // at 0.5 or more, gives nothing.
    const int side = std::max(window.width, window.height);
    const int left = window.x + (window.width - side) / 2;
    const int top = window.y + (window.height - side) / 2;
    Matte body(bodyMatteSize, bodyMatteSize);
    body.values =
        bodyMatte(warp(photo, regionTransform(left, top, side, side, bodyMatteSize, bodyMatteSize),
                       bodyMatteSize, bodyMatteSize));
    if (body.values.size() != static_cast<std::size_t>(bodyMatteSize) * bodyMatteSize ||
        std::none_of(body.values.begin(), body.values.end(), [](float v) { return v >= 0.5f; })) {
        return std::nullopt;
    }
    return matteInWindow(body, {window.x - left, window.y - top, window.width, window.height}, side,
                         side, w, h);
}

// The figure of the matte's person (photo pixels), from the pose model's look at a square
// around the window; nothing when the pose is someone else's.
PoseFigure figureOnMatte(const Matte& coarse, const Bitmap& photo, const PixelRect& window,
                         const PoseModelCall& pose) {
    // The square is poseContext times the window's longer side, centred in fractional photo
    // pixels. A pose that fails poseOnMatte yields an empty figure, so the trimap is built as if
    // there were no pose.
    const double side = poseContext * std::max(window.width, window.height);
    const SquareRegion square{window.x + (window.width - side) / 2,
                              window.y + (window.height - side) / 2, side};
    const Bitmap input = warp(photo,
                              regionTransform(square.left, square.top, square.size, square.size,
                                              poseInputSize, poseInputSize),
                              poseInputSize, poseInputSize);
    const auto keypoints = keypointsInPhoto(pose(input), square);
    if (!poseOnMatte(keypoints, coarse, photo.width, photo.height)) {
        return {};
    }
    return figureOf(keypoints);
}

} // namespace

// Only indices present in both are compared. Example: 1000 subject cells with 550 kept gives 0.55,
// under minimumKeptShare, so the coarse matte stays.
double keptShare(const Matte& start, const Trimap& decided) {
    std::size_t subject = 0, kept = 0;
    for (std::size_t i = 0; i < start.values.size() && i < decided.labels.size(); ++i) {
        if (start.values[i] >= 0.5f) {
            ++subject;
            kept += decided.labels[i] == TrimapLabel::subject ||
                    decided.labels[i] == TrimapLabel::probableSubject;
        }
    }
    return subject ? static_cast<double>(kept) / subject : 1.0;
}

Matte segmentedPersonMatte(const Matte& coarse, const Bitmap& photo,
                           const ColourSegmentation& segmentation, const PoseModelCall& pose,
                           const PersonMatteCall& bodyMatte, const std::optional<Matte>& salient) {
    if (!segmentation) {
        return coarse;
    }
    // This first window, from the matte alone, frames what the pose model sees; the second adds
    // the skeleton so outstretched limbs fall inside.
    const auto matteWindow = segmentationWindow(coarse, photo.width, photo.height);
    if (!matteWindow) {
        return coarse;
    }
    const auto figure = pose ? figureOnMatte(coarse, photo, *matteWindow, pose) : PoseFigure{};
    // This uses the same matte and photo as the call above, which found a subject, and limbs only
    // widen the box, so the window is present.
    const auto window = segmentationWindow(coarse, photo.width, photo.height, figure.skeleton);
    const auto [w, h] = boundedSize(window->width, window->height, segmentationSide);
    auto start = matteInWindow(coarse, *window, photo.width, photo.height, w, h);
    // w / window width turns photo pixels into the segmentation grid, the same grid as start.
    auto seen = figureInWindow(figure, *window, static_cast<double>(w) / window->width);
    if (bodyMatte) {
        // The body matte replaces the start only while it keeps enough of the limbs the person
        // matte holds. Limbs lying off the new start are then dropped from the sure subject.
        if (auto body = bodyMatteInWindow(photo, *window, w, h, bodyMatte);
            body && bodyMatteHoldsTheLimbs(seen.limbs, *body, start)) {
            start = bodyOfThePerson(*body, start);
            std::erase_if(seen.limbs, [&](const Limb& limb) { return !limbOnMatte(limb, start); });
        }
    }
    // The salient matte is resampled on the window at w × h, so its grid matches start's.
    const auto evidence =
        salient ? salientPersonEvidence(
                      matteInWindow(*salient, *window, photo.width, photo.height, w, h), start)
                : std::vector<bool>{};
    const auto trimap = trimapFromMatte(start, seen, evidence);
    if (!holdsBoth(trimap)) {
        return coarse;
    }
    // The picture is warped from the same window at the same size, so its pixels line up with the
    // trimap's.
    const Bitmap picture = warp(
        photo, regionTransform(window->x, window->y, window->width, window->height, w, h), w, h);
    const auto decided = segmentation(picture, trimap);
    // An answer on any other grid cannot be mapped back, so the coarse matte is kept.
    if (!decided || decided->width != w || decided->height != h ||
        decided->labels.size() != trimap.labels.size()) {
        return coarse;
    }
    // A segmentation that dropped too much of the start is taken to have lost the body.
    if (keptShare(start, *decided) < minimumKeptShare) {
        return coarse;
    }
    return segmentedMatte(*decided, *window, photo.width, photo.height);
}

} // namespace modaro::vision
