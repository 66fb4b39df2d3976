/*
 * Locates where a held card may be, in normalized top-left boxes, from the first face and first
 * body pose. cardRegionCondition gates cardRegions, which proposes squares below hanging wrists
 * plus a band low under the face; readCardRegions turns each into a pixel crop or nothing for
 * readCrops. heldCardRectangles instead filters a supplied detector's rectangles by nearness to
 * confident wrists or to that band.
 */
#include "vision/held_cards.hpp"

#include <algorithm>
#include <cmath>
#include <exception>

namespace modaro::vision {

namespace {

constexpr double smallFaceHeight = 0.14;
constexpr double smallFaceCentreY = 0.23;
// A wrist counts as hanging (holding something in front of the body) this far below the
// neck.
constexpr double wristBelowNeck = 0.07;
constexpr double wristRegionSide = 0.36;
constexpr double wristRegionAbove = 0.14;
constexpr double bandTop = 0.73;
constexpr double bandWidth = 0.7;
constexpr double bandHeight = 0.26;
constexpr double bandLeftMargin = 0.04;
constexpr int minimumCropSide = 16;
constexpr float handConfidence = 0.3f;

std::array<double, 2> centre(const Box& b) {
    return {b[0] + b[2] / 2, b[1] + b[3] / 2};
}

// Products such as 0.8 * 2800 come out a hair above the whole number they stand for;
// without this the crop would grow by a pixel.
double snapped(double value) {
    const double nearest = std::round(value);
    // Only values within 1e-6 of an integer move; others keep their fraction for floor and ceil.
    return std::abs(value - nearest) < 1e-6 ? nearest : value;
}

bool nearHand(const std::array<double, 2>& c, const Box& b,
              const std::vector<std::array<double, 2>>& hands) {
    return std::any_of(hands.begin(), hands.end(), [&](const std::array<double, 2>& hand) {
        // Each axis allows 0.8 of the box's own size, but never less than 0.15 horizontally or
        // 0.14 vertically; with no hands nothing is near.
        return std::abs(c[0] - hand[0]) <= std::max(0.8 * b[2], 0.15) &&
               std::abs(c[1] - hand[1]) <= std::max(0.8 * b[3], 0.14);
    });
}

} // namespace

bool smallTopFace(const DetectorRect& face) {
    const auto b = box(face);
    // Tested after box flips y to top-down: a face with top 0.1 and height 0.12 has centre y 0.16,
    // so it counts.
    return b[3] < smallFaceHeight && centre(b)[1] < smallFaceCentreY;
}

bool cardRegionCondition(const std::vector<DetectorRect>& faces,
                         const std::vector<JointMap>& poses) {
    return !faces.empty() && smallTopFace(faces.front()) && !poses.empty() &&
           poses.front().count("neck") > 0;
}

std::vector<Box> cardRegions(const DetectorRect& tallestFace, const JointMap& firstBody) {
    std::vector<Box> regions;
    if (const auto neck = firstBody.find("neck"); neck != firstBody.end()) {
        for (const char* wristName : {"leftWrist", "rightWrist"}) {
            const auto wrist = firstBody.find(wristName);
            // A wrist whose y exceeds the neck's by more than wristBelowNeck gets a square of side
            // wristRegionSide, centred on it horizontally and starting wristRegionAbove above it:
            // a wrist at (0.5, 0.6) gives [0.32, 0.46, 0.36, 0.36].
            if (wrist != firstBody.end() && wrist->second[1] - neck->second[1] > wristBelowNeck) {
                const double wx = wrist->second[0], wy = wrist->second[1];
                regions.push_back({wx - wristRegionSide / 2, wy - wristRegionAbove, wristRegionSide,
                                   wristRegionSide});
            }
        }
    }
    // The band is always added, centred on the face but never left of bandLeftMargin, spanning
    // 0.73 to 0.99 down; it may pass the right edge, which clippedRegionCrop clips.
    const double left = std::max(centre(box(tallestFace))[0] - bandWidth / 2, bandLeftMargin);
    regions.push_back({left, bandTop, bandWidth, bandHeight});
    return regions;
}

std::optional<CardCrop> clippedRegionCrop(const Box& region, int width, int height) {
    const double x0 = std::max(region[0], 0.0), y0 = std::max(region[1], 0.0);
    const double x1 = std::min(region[0] + region[2], 1.0);
    const double y1 = std::min(region[1] + region[3], 1.0);
    if (!(x1 > x0 && y1 > y0)) {
        return std::nullopt;
    }
    const int left = std::max(0, static_cast<int>(std::floor(snapped(x0 * width))));
    const int top = std::max(0, static_cast<int>(std::floor(snapped(y0 * height))));
    // Example: [0.32, 0.46, 0.36, 0.36] in a 1000 x 800 photo gives pixels 320..680 by 368..656, a
    // 360 x 288 crop; floor and ceil only widen the clipped box.
    const int right = std::min(width, static_cast<int>(std::ceil(snapped(x1 * width))));
    const int bottom = std::min(height, static_cast<int>(std::ceil(snapped(y1 * height))));
    if (right - left < minimumCropSide || bottom - top < minimumCropSide) {
        return std::nullopt;
    }
    return CardCrop{{left, top, right - left, bottom - top}, {x0, y0, x1 - x0, y1 - y0}};
}

std::vector<TextLine>
readCardRegions(const std::vector<Box>& regions, const Bitmap& photo,
                const std::function<std::vector<TextLine>(const Bitmap&)>& recognizeCrop) {
    std::vector<std::optional<CardCrop>> crops;
    for (const auto& region : regions) {
        // A region that cannot be cropped still adds an empty entry, so crops stays index-aligned
        // with regions.
        crops.push_back(clippedRegionCrop(region, photo.width, photo.height));
    }
    return readCrops(crops, photo, recognizeCrop);
}

std::vector<std::array<double, 2>> handPoints(const JointMap& body) {
    std::vector<std::array<double, 2>> hands;
    for (const char* wristName : {"leftWrist", "rightWrist"}) {
        const auto wrist = body.find(wristName);
        // The joint map holds the detector's single-precision confidence widened to double.
        if (wrist != body.end() && static_cast<float>(wrist->second[2]) >= handConfidence) {
            hands.push_back({wrist->second[0], wrist->second[1]});
        }
    }
    return hands;
}

std::vector<Box> heldCardRectangles(const std::vector<DetectorRect>& faces,
                                    const std::vector<JointMap>& poses,
                                    const RectangleDetector& detect) {
    if (faces.empty() || poses.empty()) {
        return {};
    }
    const bool smallTop = smallTopFace(faces.front());
    const auto hands = handPoints(poses.front());
    // Without a small top face only rectangles near a hand could pass, so no confident wrist ends
    // here before detect runs.
    if (!smallTop && hands.empty()) {
        return {};
    }
    std::vector<DetectorRect> detected;
    try {
        // Any std::exception from the detector yields no rectangles.
        detected = detect();
    } catch (const std::exception&) {
        return {};
    }
    const double faceCentreX = centre(box(faces.front()))[0];
    // Under a small top face kept boxes must be smaller: at most 0.4 wide and 0.3 high instead of
    // 0.74 and 0.52; widths under 0.035 always drop.
    const double widest = smallTop ? 0.4 : 0.74;
    const double highest = smallTop ? 0.3 : 0.52;
    std::vector<Box> kept;
    for (const auto& rect : detected) {
        const auto b = box(rect);
        const auto c = centre(b);
        bool near = nearHand(c, b, hands);
        // Beneath a small top face, a rectangle centred lower than bandTop and within 0.35 of the
        // face centre horizontally counts even far from any hand.
        if (smallTop && std::abs(c[0] - faceCentreX) <= 0.35 && c[1] > bandTop) {
            near = true;
        }
        if (near && b[2] >= 0.035 && b[2] <= widest && b[3] <= highest) {
            kept.push_back(b);
        }
    }
    return kept;
}

} // namespace modaro::vision
