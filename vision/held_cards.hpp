#pragma once

#include "vision/archive_card_text.hpp"
#include "vision/bitmap.hpp"
#include "vision/body_points.hpp"
#include "vision/geometry.hpp"
#include "vision/text_recognition.hpp"

#include <array>
#include <functional>
#include <optional>
#include <vector>

namespace modaro::vision {

// A card or sign the photographed person holds up: the text on it, read again at a larger
// size where it is likely to be, and the card-shaped rectangles near the hands. Faces are
// in tallest-first order; poses[0] is the first body in the detector's order.

// The tallest face is small and high in the frame, as in a full-length shot: box height
// below 0.14 and centre y (top-left) below 0.23.
bool smallTopFace(const DetectorRect& face);

// Whether the card regions are read (in place of the saliency step): a small top face and a
// first body that has a neck.
bool cardRegionCondition(const std::vector<DetectorRect>& faces,
                         const std::vector<JointMap>& poses);

// Where a held card is likely, in reading order: a square around each wrist that hangs more
// than 0.07 below the neck (left, then right), then a band along the bottom of the photo
// under the tallest face.
std::vector<Box> cardRegions(const DetectorRect& tallestFace, const JointMap& firstBody);

// The crop of a region in a width x height photo: the region clipped to the photo, widened
// to whole pixels; nothing when it misses the photo or is under 16 x 16 pixels.
std::optional<CardCrop> clippedRegionCrop(const Box& region, int width, int height);

// The lines read in each usable region, mapped into the photo, in region order. A region
// whose reading fails is skipped.
std::vector<TextLine>
readCardRegions(const std::vector<Box>& regions, const Bitmap& photo,
                const std::function<std::vector<TextLine>(const Bitmap&)>& recognizeCrop);

// The wrists of a body that the pose model is fairly sure of (confidence at least 0.3):
// left, then right, as top-left points.
std::vector<std::array<double, 2>> handPoints(const JointMap& body);

// The quadrilateral detector: the axis-aligned bounds of the card-shaped quadrilaterals it
// finds, in its order. Throws when it cannot run.
using RectangleDetector = std::function<std::vector<DetectorRect>()>;

// The held-card rectangles: detected quadrilaterals near a hand (or, below a small top
// face, low in the frame) that are card-sized. The detector is asked only when there is a
// face, a body and a hand point or a small top face; its failure gives no rectangles.
std::vector<Box> heldCardRectangles(const std::vector<DetectorRect>& faces,
                                    const std::vector<JointMap>& poses,
                                    const RectangleDetector& detect);

} // namespace modaro::vision
