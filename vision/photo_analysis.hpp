#pragma once

#include "vision/bitmap.hpp"
#include "vision/body_points.hpp"
#include "vision/geometry.hpp"
#include "vision/held_cards.hpp"
#include "vision/saliency.hpp"
#include "vision/text_recognition.hpp"

#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

namespace modaro::vision {

// The steps of a whole-photo analysis, each run on the photo decoded for detection. A step
// that cannot run throws; what becomes of that is the analysis' decision.
struct AnalysisSteps {
    // Every text line of the photo.
    std::function<std::vector<TextLine>()> text;
    // The faces, in the detector's order.
    std::function<std::vector<DetectorRect>()> faces;
    // The bodies; the faces found (maybe none) help find the people.
    std::function<std::vector<BodyObservation>(const std::vector<DetectorRect>& faces)> bodies;
    // Candidates for the photo's main object; an object photo (no face, no body found) also
    // has its subject against the border among them.
    std::function<std::vector<SalientObject>(bool objectPhoto)> saliency;
    // The photo decoded at the card-reading size; nothing when it cannot be.
    std::function<std::optional<Bitmap>()> cardPhoto;
    // The text lines of a crop of a photo.
    std::function<std::vector<TextLine>(const Bitmap& crop)> recognizeCrop;
    // The quadrilateral detector on the photo.
    RectangleDetector rectangles;
    // The feature vector of a face, or nothing.
    std::function<std::optional<std::vector<float>>(const DetectorRect& face)> descriptor;
    // Accessory and footwear evidence: an object with "accessory_labels" and "close_hand",
    // which join the result, or nothing when there is none to give.
    std::function<std::optional<nlohmann::json>()> evidence;
};

// Prefix of a failed text recognition in "errors".
inline const std::string textRecognitionFailed = "文字识别：";

// Whether the photo shows a prominent face (height at least 0.1, centre in the upper part:
// y below 0.47) or a full body (nose, neck and a knee), so that accessory evidence is not
// gathered.
bool evidenceSkipped(const std::vector<DetectorRect>& faces, const std::vector<JointMap>& poses);

// One analysis of `photo`: "text", "faces" (tallest first), "poses", "rectangles", and when
// found "face_descriptor", "focus", the evidence keys and "errors". Failures of the text,
// face and body steps are listed under "errors" (text with its prefix); every other step
// fails silently.
nlohmann::json analyzePhoto(const Bitmap& photo, const AnalysisSteps& steps);

} // namespace modaro::vision
