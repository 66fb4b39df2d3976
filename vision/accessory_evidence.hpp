#pragma once

#include "vision/bitmap.hpp"
#include "vision/object_detection.hpp"

#include <array>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace modaro::vision {

// Evidence about detail shots (footwear or a hand shown close up): classifier labels from
// the upper part of the photo, and whether one hand fills much of it.

// The only labels the evidence reports.
inline const std::array<std::string, 8> accessoryLabelSet = {
    "high_heel", "sandal", "shoe", "shoes", "boot", "sneaker", "loafer", "people"};

// Label to the classifier's confidence (0..1); every label of the set the classifier
// reported, zero included.
using LabelMap = std::map<std::string, double>;

// One label the classifier gave for a picture, with its confidence.
struct Classification {
    std::string label;
    double confidence = 0;
};
// The image classifier: its labels for a picture, in its order; nothing when it fails.
using ClassifierCall = std::function<std::optional<std::vector<Classification>>(const Bitmap&)>;

// The Open Images object detector serves as the classifier: per class, its best
// confidence over every anchor of the picture, with no threshold. Its classes back these
// labels of the set: "Person" people, "Footwear" shoe and shoes, "Boot" boot, "High heels"
// high_heel; every other class keeps its own name (and so never reaches the label map).
// Nothing backs sandal, sneaker or loafer, so they are never reported. The detector sees
// the picture twice: filling its input, and at half size amid grey (a close-up shoe is
// found only there).
std::vector<Classification> classificationsFromObjects(const std::vector<DetectedObject>& objects);
ClassifierCall objectClassifier(ObjectModelCall model, std::vector<std::string> labels);

// The part of a W x H picture the classifier sees: from the top-left corner, the full
// width and the upper 68 % of the rows, at least one row. Nothing for an empty picture.
std::optional<PixelRect> footwearCrop(int width, int height);

// The classifications whose label is in the label set; a label given twice keeps the
// larger confidence.
LabelMap labelMap(const std::vector<Classification>& classifications);

// The label map of the photo's upper 68 %. Never fails: a crop or classifier failure gives
// an empty map.
LabelMap footwearEvidence(const Bitmap& image, const ClassifierCall& classify);

// One hand joint: normalized to the analysed picture, and the model's confidence in it.
struct HandPoint {
    double x = 0;
    double y = 0;
    float confidence = 0;
};
using HandPoints = std::vector<HandPoint>;
// The hand-pose detector: at most `maximumHands` hands in the detector's order, each with
// all its joints; nothing when it fails.
using HandPoseCall =
    std::function<std::optional<std::vector<HandPoints>>(const Bitmap& image, int maximumHands)>;

// A hand is shown close up when at least 10 of its joints are sure (confidence above 0.55,
// compared in single precision) and they spread over at least 0.25 of the width and 0.2
// of the height.
inline constexpr float sureHandPointConfidence = 0.55f;
inline constexpr std::size_t minimumSureHandPoints = 10;
inline constexpr double closeHandSpreadAcross = 0.25;
inline constexpr double closeHandSpreadDown = 0.2;
bool isCloseHand(const HandPoints& joints);

struct Evidence {
    LabelMap labels;
    bool closeHand = false;
};

// Both pieces of evidence for the photo. Never fails: a failed classifier gives no labels,
// a failed hand detector no close hand.
Evidence accessoryEvidence(const Bitmap& image, const ClassifierCall& classify,
                           const HandPoseCall& handPose);

// {"accessory_labels": {...}, "close_hand": bool}
nlohmann::json evidenceJson(const Evidence& evidence);

} // namespace modaro::vision
