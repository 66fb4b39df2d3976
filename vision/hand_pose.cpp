/*
 * Finds at most one hand by showing a landmark model a fixed set of square regions, each warped to
 * handInputSize, and keeping the look with the highest presence. If that look passes
 * handPresenceThreshold, a second look at a square built around its joints may replace it, and the
 * winning joints are divided by the photo size and clamped to 0..1.
 */
#include "vision/hand_pose.hpp"

#include <algorithm>
#include <cmath>

namespace modaro::vision {

namespace {

// Evenly spread starts of `count` windows of `size` over `extent`.
std::vector<double> windowStarts(double extent, double size, int count) {
    // With a single window, or a window no smaller than the extent, the one start centres it but
    // is never below 0.
    if (extent <= size || count < 2) {
        return {std::max(0.0, (extent - size) / 2)};
    }
    std::vector<double> starts;
    for (int i = 0; i < count; ++i) {
        // Example: extent 1000, size 600, count 3 gives starts 0, 200 and 400; the last window
        // ends at the extent.
        starts.push_back((extent - size) * i / (count - 1));
    }
    return starts;
}

Bitmap regionInput(const Bitmap& photo, const SquareRegion& region) {
    return warp(photo,
                regionTransform(region.left, region.top, region.size, region.size, handInputSize,
                                handInputSize),
                handInputSize, handInputSize);
}

struct HandLook {
    SquareRegion region;
    std::vector<HandPoint> joints; // photo pixels
    float presence = 0;
};

std::optional<HandLook> look(const Bitmap& photo, const SquareRegion& region,
                             const HandLandmarkCall& model) {
    const auto landmarks = model(regionInput(photo, region));
    // Fewer than 63 floats (x, y, z for 21 joints) or a non-finite presence discards the look.
    if (landmarks.joints.size() < handJointCount * 3 || !std::isfinite(landmarks.presence)) {
        return std::nullopt;
    }
    return HandLook{region, handJointsInPhoto(landmarks, region), landmarks.presence};
}

} // namespace

std::vector<SquareRegion> handRegions(int imageWidth, int imageHeight) {
    const double w = imageWidth, h = imageHeight;
    const double longer = std::max(w, h), shorter = std::min(w, h);
    // The first square has the longer side and is centred on the photo, so it reaches equally past
    // both shorter edges.
    std::vector<SquareRegion> regions{{(w - longer) / 2, (h - longer) / 2, longer}};
    if (longer > shorter * 1.2) {
        for (double start : windowStarts(longer, shorter, 3)) {
            regions.push_back(w >= h ? SquareRegion{start, 0, shorter}
                                     : SquareRegion{0, start, shorter});
        }
    }
    // Two thirds of the shorter side, overlapping by half; in a long narrow photo a quarter
    // of the longer side, the least a close hand spreads over.
    const double small = std::max(shorter * 2 / 3, longer / 4);
    const auto count = [small](double extent) {
        // Example for 1200 x 900: small is 600, count(900) is 2 and count(1200) is 3, six windows
        // in all; the 1e-9 stops an exact ratio such as 300/300 from adding one. An extent under
        // small gives a count of at most 1, hence one centred window.
        return static_cast<int>(std::ceil((extent - small) / (small / 2) - 1e-9)) + 1;
    };
    for (double top : windowStarts(h, small, count(h))) {
        for (double left : windowStarts(w, small, count(w))) {
            regions.push_back({left, top, small});
        }
    }
    return regions;
}

SquareRegion regionAroundHand(const std::vector<HandPoint>& joints) {
    if (joints.empty()) {
        return {};
    }
    const auto [left, right] = std::minmax_element(
        joints.begin(), joints.end(), [](const auto& a, const auto& b) { return a.x < b.x; });
    const auto [top, bottom] = std::minmax_element(
        joints.begin(), joints.end(), [](const auto& a, const auto& b) { return a.y < b.y; });
    // Example: joints spanning x 100..160 and y 200..300 give size 200 centred at (130, 250), so
    // left 30 and top 150.
    const double size = 2 * std::max(right->x - left->x, bottom->y - top->y);
    const double centreX = (left->x + right->x) / 2, centreY = (top->y + bottom->y) / 2;
    return {centreX - size / 2, centreY - size / 2, size};
}

std::vector<HandPoint> handJointsInPhoto(const HandLandmarks& landmarks,
                                         const SquareRegion& region) {
    std::vector<HandPoint> joints;
    // Input pixels scale by region.size / handInputSize: a 448-pixel region at left 100 maps input
    // x 50 to photo x 200; z is skipped.
    const double scale = region.size / handInputSize;
    for (std::size_t i = 0; i + 2 < landmarks.joints.size() && joints.size() < handJointCount;
         i += 3) {
        joints.push_back({region.left + landmarks.joints[i] * scale,
                          region.top + landmarks.joints[i + 1] * scale, landmarks.presence});
    }
    return joints;
}

std::vector<HandPoints> detectHands(const Bitmap& photo, const HandLandmarkCall& model) {
    // Non-positive sizes stop here, before the division by photo width and height below.
    if (photo.width <= 0 || photo.height <= 0) {
        return {};
    }
    std::optional<HandLook> best;
    for (const auto& region : handRegions(photo.width, photo.height)) {
        auto found = look(photo, region, model);
        if (found && (!best || found->presence > best->presence)) {
            best = std::move(found);
        }
    }
    if (!best || best->presence < handPresenceThreshold) {
        return {};
    }
    const auto tighter = regionAroundHand(best->joints);
    // A span under one pixel, such as every joint on one point, skips the second look.
    if (tighter.size >= 1) {
        auto second = look(photo, tighter, model);
        if (second && second->presence > best->presence) {
            best = std::move(second);
        }
    }
    HandPoints hand;
    for (const auto& joint : best->joints) {
        hand.push_back({std::clamp(joint.x / photo.width, 0.0, 1.0),
                        std::clamp(joint.y / photo.height, 0.0, 1.0), joint.confidence});
    }
    return {hand};
}

} // namespace modaro::vision
