#pragma once

#include "vision/bitmap.hpp"
#include "vision/geometry.hpp"

#include <functional>
#include <string>
#include <vector>

namespace modaro::vision {

// The object detector is a single-shot detector over a fixed square input: for each of its
// anchor boxes it gives box offsets and one logit per class (class 0 is the background).
inline constexpr int objectInputSize = 300;

// One anchor, normalized to the input: centre and size.
struct Anchor {
    double centreX = 0;
    double centreY = 0;
    double width = 0;
    double height = 0;
};

// The detector's anchors: six feature maps (strides 16 to 512 over 300 pixels), scales
// 0.2 to 0.95, ratios 1, 2, 1/2, 3, 1/3 and an in-between scale; the finest map has only
// three anchors per cell. 1917 in all, in the order of the model's outputs.
const std::vector<Anchor>& objectAnchors();

// What the model says about one input: per anchor [y, x, h, w] offsets and `classes`
// logits.
struct ObjectModelOutput {
    std::vector<float> boxes;
    std::vector<float> logits;
};
using ObjectModelCall = std::function<ObjectModelOutput(const Bitmap& input)>;

// One object found: its class name, the model's confidence (0..1) and its box, top-left
// normalized to the photo.
struct DetectedObject {
    std::string label;
    float confidence = 0;
    Box box{};
};

// The objects of one model output, in input-normalized boxes: every class but the
// background at or above `threshold` for every anchor, before any suppression.
std::vector<DetectedObject> decodeObjects(const ObjectModelOutput& output,
                                          const std::vector<std::string>& labels,
                                          const std::vector<Anchor>& anchors, float threshold);

// Best-first suppression within each class: an object overlapping a kept one of the same
// class by IoU above `overlap` is dropped, and so is one lying mostly inside a larger one
// of its class. The result is ordered by confidence.
std::vector<DetectedObject> suppressObjectOverlaps(std::vector<DetectedObject> objects,
                                                   double overlap);

// Every object the detector finds in the photo, of every class, most confident first. The
// photo is shown whole and, because people in a wide group shot are too small for the
// detector's input, in overlapping tiles of half its size.
std::vector<DetectedObject> detectObjects(const Bitmap& photo, const ObjectModelCall& model,
                                          const std::vector<std::string>& labels);

// The boxes of the objects with the given label and at least the given confidence, in
// their order.
std::vector<Box> boxesOf(const std::vector<DetectedObject>& objects, const std::string& label,
                         float minimumConfidence);
inline const std::string personLabel = "Person";

// Objects below this confidence are not reported; the detector's scores for real objects
// are low (0.3 to 0.6).
inline constexpr float objectThreshold = 0.3f;
inline constexpr double objectOverlap = 0.4;

} // namespace modaro::vision
