/*
 * Turns a photo into accessory evidence. footwearEvidence crops the upper rows and passes the crop
 * to a ClassifierCall, such as one built by objectClassifier, which runs the object detector on
 * two views and keeps each class's best logit. labelMap then keeps only the labels of the set.
 * accessoryEvidence adds a close-hand flag, judged by isCloseHand on the first hand the pose call
 * returns. Both model calls go through tolerant, so an exception from either becomes an absent
 * result instead of escaping. evidenceJson flattens the result.
 */
#include "vision/accessory_evidence.hpp"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>

namespace modaro::vision {

namespace {

// The share of the rows, from the top, that the classifier sees: shoes standing on the
// floor at the bottom edge of a full-length shot are left out.
constexpr double footwearCropShare = 0.68;

// The comparison is exact and case-sensitive, so detector names such as "Footwear" fail here;
// classificationsFromObjects must first turn them into the set's lower-case labels.
bool inLabelSet(const std::string& label) {
    return std::find(accessoryLabelSet.begin(), accessoryLabelSet.end(), label) !=
           accessoryLabelSet.end();
}

// The model calls are adapters over a runtime; whatever they throw counts as a failed
// request, which the evidence tolerates.
template <typename Call, typename... Args>
auto tolerant(const Call& call, Args&&... args) -> decltype(call(std::forward<Args>(args)...)) {
    // Only exceptions derived from std::exception are caught; anything else thrown still
    // propagates.
    try {
        return call(std::forward<Args>(args)...);
    } catch (const std::exception&) {
        // This compiles only because the wrapped call returns a std::optional, which the deduced
        // return type must accept nullopt into.
        return std::nullopt;
    }
}

// The two views the detector is shown: the picture filling its input, and the picture at
// half size amid neutral grey. The detector learnt footwear as a small part of a scene; a
// shoe that fills a close-up it takes for part of a person, and finds only in the
// second view.
std::vector<Bitmap> classifierViews(const Bitmap& picture) {
    // The whole picture is stretched onto the square input regardless of aspect ratio.
    const Bitmap whole =
        warp(picture,
             regionTransform(0, 0, picture.width, picture.height, objectInputSize, objectInputSize),
             objectInputSize, objectInputSize);
    constexpr int half = objectInputSize / 2;
    // For a side N, the image is N/2 wide and the margin is (N - N/2) / 2. With N = 9, half is 4
    // and the margin is 2, so the odd pixel goes to the right and bottom borders (3 pixels).
    constexpr int margin = (objectInputSize - half) / 2;
    const Bitmap small =
        warp(picture, regionTransform(0, 0, picture.width, picture.height, half, half), half, half);
    // Every channel of every pixel starts at 128, so the border around the small image is grey.
    Bitmap zoomedOut{objectInputSize, objectInputSize,
                     std::vector<std::uint8_t>(
                         static_cast<std::size_t>(objectInputSize) * objectInputSize * 3, 128)};
    // Each source row is 3 * half contiguous bytes, copied in one piece and shifted down and right
    // by the margin.
    for (int y = 0; y < half; ++y) {
        std::copy_n(
            &small.rgb[static_cast<std::size_t>(y) * half * 3], half * 3,
            &zoomedOut.rgb[(static_cast<std::size_t>(y + margin) * objectInputSize + margin) * 3]);
    }
    // The two views are interchangeable for objectClassifier, which takes a maximum over both.
    return {whole, zoomedOut};
}

} // namespace

// Keeps each detector label's first-appearance order and its highest confidence, then expands
// backed labels. For example, Footwear 0.3, Person 0.9, Footwear 0.6 gives shoe 0.6, shoes 0.6 and
// people 0.9.
std::vector<Classification> classificationsFromObjects(const std::vector<DetectedObject>& objects) {
    static const std::map<std::string, std::vector<std::string>> backedLabels = {
        {"Person", {"people"}},
        {"Footwear", {"shoe", "shoes"}},
        {"Boot", {"boot"}},
        {"High heels", {"high_heel"}},
    };
    std::vector<std::string> order;
    std::map<std::string, double> best;
    for (const auto& object : objects) {
        // try_emplace inserts only on a label's first appearance; later duplicates fall through to
        // the max.
        auto [entry, inserted] = best.try_emplace(object.label, object.confidence);
        if (inserted) {
            order.push_back(object.label);
        } else {
            entry->second = std::max<double>(entry->second, object.confidence);
        }
    }
    std::vector<Classification> classifications;
    for (const auto& name : order) {
        const auto backed = backedLabels.find(name);
        if (backed == backedLabels.end()) {
            // best[name] never inserts here, because every name in order was put into best above.
            classifications.push_back({name, best[name]});
            continue;
        }
        for (const auto& label : backed->second) {
            classifications.push_back({label, best[name]});
        }
    }
    return classifications;
}

// labels is indexed by class number. Class 0 is never scored or reported, because both class loops
// start at 1.
ClassifierCall objectClassifier(ObjectModelCall model, std::vector<std::string> labels) {
    return [model = std::move(model), labels = std::move(labels)](
               const Bitmap& picture) -> std::optional<std::vector<Classification>> {
        const std::size_t classes = labels.size();
        // Per class, the largest logit over every anchor of every view.
        std::vector<float> best(classes, -std::numeric_limits<float>::infinity());
        bool answered = false;
        for (const auto& view : classifierViews(picture)) {
            const auto output = model(view);
            // The logits are laid out anchor by anchor, classes entries each. Only complete
            // anchors up to objectAnchors().size() are read, and classes == 0 avoids a division by
            // zero.
            const std::size_t anchors =
                classes == 0 ? 0 : std::min(objectAnchors().size(), output.logits.size() / classes);
            for (std::size_t i = 0; i < anchors; ++i) {
                for (std::size_t c = 1; c < classes; ++c) {
                    best[c] = std::max(best[c], output.logits[i * classes + c]);
                }
            }
            // A view whose output is too short for one anchor adds nothing, but the other view can
            // still answer.
            answered = answered || anchors > 0;
        }
        // A model call that throws is not caught in this lambda; footwearEvidence's tolerant turns
        // that into no labels.
        if (!answered) {
            return std::nullopt;
        }
        // Every class the model knows is reported, however unsure.
        std::vector<DetectedObject> classified;
        for (std::size_t c = 1; c < classes; ++c) {
            // The sigmoid of the best logit: 0 gives 0.5 and 2 gives about 0.88. When answered is
            // true, every class from 1 up saw at least one anchor, so best[c] has been updated.
            classified.push_back({labels[c], 1.0f / (1.0f + std::exp(-best[c])), {}});
        }
        return classificationsFromObjects(classified);
    };
}

// For a height of 1000 the crop keeps 680 rows. For a height of 1, 0.68 truncates to 0 and is
// raised to 1.
std::optional<PixelRect> footwearCrop(int width, int height) {
    if (width <= 0 || height <= 0) {
        return std::nullopt;
    }
    const int rows = std::max(1, static_cast<int>(footwearCropShare * height));
    return PixelRect{0, 0, width, rows};
}

// Starting from 0 and taking the max means a repeated label keeps its larger confidence, and a
// negative confidence is stored as 0.
LabelMap labelMap(const std::vector<Classification>& classifications) {
    LabelMap labels;
    for (const auto& classification : classifications) {
        if (!inLabelSet(classification.label)) {
            continue;
        }
        auto [entry, inserted] = labels.try_emplace(classification.label, 0.0);
        entry->second = std::max(entry->second, classification.confidence);
    }
    return labels;
}

// The buffer size is checked first because crop reads the pixels without bounds checks.
LabelMap footwearEvidence(const Bitmap& image, const ClassifierCall& classify) {
    const auto rect = footwearCrop(image.width, image.height);
    if (!rect || image.rgb.size() < static_cast<std::size_t>(image.width) * image.height * 3) {
        return {};
    }
    const auto classifications = tolerant(classify, crop(image, *rect));
    return classifications ? labelMap(*classifications) : LabelMap{};
}

// Only joints strictly above the confidence threshold count. For example, 12 sure joints spanning
// x 0.30 to 0.60 (0.30) and y 0.40 to 0.65 (0.25) make a close hand.
bool isCloseHand(const HandPoints& joints) {
    HandPoints sure;
    std::copy_if(joints.begin(), joints.end(), std::back_inserter(sure),
                 [](const HandPoint& p) { return p.confidence > sureHandPointConfidence; });
    // This count check also keeps minmax_element off an empty range, whose result could not be
    // dereferenced.
    if (sure.size() < minimumSureHandPoints) {
        return false;
    }
    const auto [left, right] = std::minmax_element(
        sure.begin(), sure.end(), [](const auto& a, const auto& b) { return a.x < b.x; });
    const auto [top, bottom] = std::minmax_element(
        sure.begin(), sure.end(), [](const auto& a, const auto& b) { return a.y < b.y; });
    return right->x - left->x >= closeHandSpreadAcross && bottom->y - top->y >= closeHandSpreadDown;
}

Evidence accessoryEvidence(const Bitmap& image, const ClassifierCall& classify,
                           const HandPoseCall& handPose) {
    Evidence evidence;
    evidence.labels = footwearEvidence(image, classify);
    // At most one hand is asked for, and only the first one returned is judged.
    const auto hands = tolerant(handPose, image, 1);
    evidence.closeHand = hands && !hands->empty() && isCloseHand(hands->front());
    return evidence;
}

// An empty label map still yields an empty JSON object under "accessory_labels", not null.
nlohmann::json evidenceJson(const Evidence& evidence) {
    nlohmann::json labels = nlohmann::json::object();
    for (const auto& [label, confidence] : evidence.labels) {
        labels[label] = confidence;
    }
    return {{"accessory_labels", std::move(labels)}, {"close_hand", evidence.closeHand}};
}

} // namespace modaro::vision
