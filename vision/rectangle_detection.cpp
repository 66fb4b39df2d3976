/*
 * Picks card-like rectangles from candidate quadrilaterals traced in an edge picture. Each
 * candidate must pass cardShaped, a test of its corners and sides. It is then scored by
 * edgeSupport, the share of points along its outline that lie on edge pixels. Outlines that reach
 * the minimum confidence are sorted surest first. A greedy pass drops any outline whose
 * axis-aligned bounds overlap an already kept one by more than sameCardOverlap, and the kept
 * bounds become rectangles in 0-to-1 picture units.
 */
#include "vision/rectangle_detection.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace modaro::vision {

namespace {

// Two outlines whose bounds overlap by more than this (intersection over union) trace the
// same card.
constexpr double sameCardOverlap = 0.7;

double distance(const std::array<double, 2>& a, const std::array<double, 2>& b) {
    return std::hypot(a[0] - b[0], a[1] - b[1]);
}

struct Bounds {
    double left, top, right, bottom;
};

// Axis-aligned bounds of the four corners, in pixels; for a tilted card they also take in the
// background around its corners.
Bounds boundsOf(const Quad& quad) {
    Bounds b{quad[0][0], quad[0][1], quad[0][0], quad[0][1]};
    for (const auto& p : quad) {
        b.left = std::min(b.left, p[0]), b.right = std::max(b.right, p[0]);
        b.top = std::min(b.top, p[1]), b.bottom = std::max(b.bottom, p[1]);
    }
    return b;
}

// Intersection over union, 0 when the bounds only touch or lie apart. Two 10 x 10 boxes shifted 1
// pixel sideways give 90 / 110 ≈ 0.82, the same card; shifted 2 pixels they give 80 / 120 ≈ 0.67,
// two cards.
double overlap(const Bounds& a, const Bounds& b) {
    const double w = std::min(a.right, b.right) - std::max(a.left, b.left);
    const double h = std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
    if (w <= 0 || h <= 0) {
        return 0;
    }
    const double common = w * h;
    const double areaA = (a.right - a.left) * (a.bottom - a.top);
    const double areaB = (b.right - b.left) * (b.bottom - b.top);
    return common / (areaA + areaB - common);
}

} // namespace

bool cardShaped(const Quad& quad, int width, int height, const RectangleLimits& limits) {
    double turn = 0;
    // Each corner is judged from its two neighbours, with wrap-around, so corner 0 looks back to
    // corner 3.
    for (int i = 0; i < 4; ++i) {
        const auto& prev = quad[(i + 3) % 4];
        const auto& at = quad[i];
        const auto& next = quad[(i + 1) % 4];
        const double ax = prev[0] - at[0], ay = prev[1] - at[1];
        const double bx = next[0] - at[0], by = next[1] - at[1];
        const double la = std::hypot(ax, ay), lb = std::hypot(bx, by);
        // A repeated corner makes a zero-length side, which has no angle.
        if (la <= 0 || lb <= 0) {
            return false;
        }
        const double cross = ax * by - ay * bx;
        // The cross product's sign tells which way the outline turns; corner 0 sets the direction
        // and every later corner must turn the same way.
        if (i > 0 && (cross > 0) != (turn > 0)) {
            return false; // not convex
        }
        turn = cross;
        // The clamp keeps rounding from pushing the cosine outside acos's domain. A 110-degree
        // corner departs by 20 and passes the default tolerance of 28.
        const double angle = std::acos(std::clamp((ax * bx + ay * by) / (la * lb), -1.0, 1.0)) *
                             180 / std::numbers::pi;
        if (std::abs(angle - 90) > limits.angleTolerance) {
            return false;
        }
    }
    // Opposite sides averaged: the card's two side lengths.
    const double sideA = (distance(quad[0], quad[1]) + distance(quad[2], quad[3])) / 2;
    const double sideB = (distance(quad[1], quad[2]) + distance(quad[3], quad[0])) / 2;
    const double shorter = std::min(sideA, sideB), longer = std::max(sideA, sideB);
    const double aspect = shorter / longer;
    // With the default limits in a 1000 x 800 picture, sides of 100 and 63 give aspect 0.63, and
    // the shorter side must be at least 0.025 x 800 = 20 pixels.
    return aspect >= limits.minimumAspect && aspect <= limits.maximumAspect &&
           shorter >= limits.minimumSize * std::min(width, height);
}

double edgeSupport(const Quad& quad, const EdgeMask& edges) {
    int samples = 0, supported = 0;
    for (int side = 0; side < 4; ++side) {
        const auto& a = quad[side];
        const auto& b = quad[(side + 1) % 4];
        // One sample per pixel of side length, at least one, each at the middle of an equal step,
        // so corners shared by two sides are never sampled; a 10.2-pixel side gets 11 samples.
        const int steps = std::max(1, static_cast<int>(std::ceil(distance(a, b))));
        for (int s = 0; s < steps; ++s) {
            const double t = (s + 0.5) / steps;
            const int x = static_cast<int>(std::lround(a[0] + t * (b[0] - a[0])));
            const int y = static_cast<int>(std::lround(a[1] + t * (b[1] - a[1])));
            ++samples;
            bool onEdge = false;
            // A sample counts when any pixel of the 3 x 3 block around it is an edge; pixels
            // outside the mask count as no edge.
            for (int dy = -1; dy <= 1 && !onEdge; ++dy) {
                for (int dx = -1; dx <= 1 && !onEdge; ++dx) {
                    const int px = x + dx, py = y + dy;
                    onEdge = px >= 0 && py >= 0 && px < edges.width && py < edges.height &&
                             edges.at(px, py);
                }
            }
            supported += onEdge ? 1 : 0;
        }
    }
    return samples > 0 ? static_cast<double>(supported) / samples : 0;
}

std::vector<DetectorRect> chooseRectangles(const std::vector<Quad>& candidates,
                                           const EdgeMask& edges, const RectangleLimits& limits) {
    struct Scored {
        double confidence;
        Bounds bounds;
    };
    std::vector<Scored> scored;
    for (const auto& quad : candidates) {
        if (!cardShaped(quad, edges.width, edges.height, limits)) {
            continue;
        }
        const double confidence = edgeSupport(quad, edges);
        if (confidence >= limits.minimumConfidence) {
            scored.push_back({confidence, boundsOf(quad)});
        }
    }
    // A stable sort, so candidates of equal confidence keep their input order.
    std::stable_sort(scored.begin(), scored.end(),
                     [](const Scored& a, const Scored& b) { return a.confidence > b.confidence; });
    std::vector<Bounds> kept;
    for (const auto& candidate : scored) {
        // A maximumCount of 0 stops at once and gives no rectangles.
        if (kept.size() == limits.maximumCount) {
            break;
        }
        // Only kept outlines suppress others: an outline dropped as a duplicate does not in turn
        // drop anything.
        const bool seen = std::any_of(kept.begin(), kept.end(), [&](const Bounds& b) {
            return overlap(b, candidate.bounds) > sameCardOverlap;
        });
        if (!seen) {
            kept.push_back(candidate.bounds);
        }
    }
    std::vector<DetectorRect> rects;
    // Dividing by the mask size turns pixel bounds into shares of the picture; clamping trims
    // outlines that run past its edges.
    const double w = edges.width, h = edges.height;
    for (const auto& b : kept) {
        const double left = std::clamp(b.left / w, 0.0, 1.0);
        const double top = std::clamp(b.top / h, 0.0, 1.0);
        const double right = std::clamp(b.right / w, 0.0, 1.0);
        const double bottom = std::clamp(b.bottom / h, 0.0, 1.0);
        rects.push_back(detectorRectFromTopLeft(left, top, right - left, bottom - top));
    }
    return rects;
}

} // namespace modaro::vision
