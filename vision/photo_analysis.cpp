/*
 * Runs one whole-photo analysis from injected steps and assembles its JSON result. Text
 * recognition is started first through `startedBeside`. Meanwhile faces, sorted tallest first,
 * feed body detection. Faces and poses then decide three things: whether held cards are read,
 * whether a focus box is sought, and whether accessory evidence is gathered. Failures of text,
 * faces and bodies are caught and kept as messages. Small wrappers turn failures of focus,
 * descriptor and evidence into nothing. The text result is collected before card reading, which
 * adds lines only when the whole photo gave none.
 */
#include "vision/photo_analysis.hpp"

#include "vision/faces.hpp"
#include "vision/started_beside.hpp"

#include <algorithm>
#include <exception>

namespace modaro::vision {

namespace {

constexpr double prominentFaceHeight = 0.1;
constexpr double prominentFaceCentreY = 0.47;

// Starting from an explicit array makes an empty box list serialise as [] rather than null.
nlohmann::json boxList(const std::vector<Box>& boxes) {
    nlohmann::json list = nlohmann::json::array();
    for (const auto& b : boxes) {
        list.push_back(b);
    }
    return list;
}

// The focus box, or nothing when the saliency step fails or finds no object.
std::optional<Box> focus(const AnalysisSteps& steps, bool objectPhoto) {
    try {
        // `focusOf` decides which candidate is the focus. Only exceptions are caught here.
        return focusOf(steps.saliency(objectPhoto));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<std::vector<float>> faceDescriptor(const AnalysisSteps& steps,
                                                 const DetectorRect& face) {
    try {
        return steps.descriptor(face);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<nlohmann::json> evidence(const AnalysisSteps& steps) {
    try {
        auto found = steps.evidence();
        // A result that is not a JSON object is dropped, so the later `contains` lookups only ever
        // run on objects.
        if (found && found->is_object()) {
            return found;
        }
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

// Card-region reading: the whole-photo text already found something, or the lines read
// again at the larger size in the regions where a held card is likely.
void readHeldCardText(const Bitmap& photo, const AnalysisSteps& steps,
                      const std::vector<DetectorRect>& faces, const std::vector<JointMap>& poses,
                      std::vector<TextLine>& text) {
    // Needs at least one face and one pose, since both `front()` calls assume them. It is only
    // called when `cardRegionCondition` held.
    const auto regions = cardRegions(faces.front(), poses.front());
    if (!text.empty() || regions.empty()) {
        return;
    }
    std::optional<Bitmap> larger;
    try {
        larger = steps.cardPhoto();
    } catch (const std::exception&) {
        // When the larger decoding throws, reading falls back to the detection photo, just as it
        // does when the step returns nothing.
        larger.reset();
    }
    const Bitmap& source = larger ? *larger : photo;
    for (auto& line : readCardRegions(regions, source, steps.recognizeCrop)) {
        text.push_back(std::move(line));
    }
}

} // namespace

bool evidenceSkipped(const std::vector<DetectorRect>& faces, const std::vector<JointMap>& poses) {
    const bool prominentFace = std::any_of(faces.begin(), faces.end(), [](const auto& face) {
        const auto b = box(face);
        // `b` is top-left normalized, so `b[1]` + `b[3]` / 2 is the centre height. A box at y 0.2
        // with height 0.15 has its centre at 0.275, which is below 0.47, and its height is at
        // least 0.1, so it counts.
        return b[3] >= prominentFaceHeight && b[1] + b[3] / 2 < prominentFaceCentreY;
    });
    if (prominentFace) {
        return true;
    }
    return std::any_of(poses.begin(), poses.end(), [](const JointMap& joints) {
        // A full body means nose, neck and at least one knee are present.
        return joints.count("nose") > 0 && joints.count("neck") > 0 &&
               (joints.count("leftKnee") > 0 || joints.count("rightKnee") > 0);
    });
}

nlohmann::json analyzePhoto(const Bitmap& photo, const AnalysisSteps& steps) {
    // The text step shares nothing with the other steps: it runs beside them, which on two
    // cores takes about a third off a cold analysis (model loading is mostly one thread's
    // work). Only the reading of held cards waits for it, since it runs where the whole
    // photo had no text.
    auto pendingText = startedBeside(steps.text);

    std::optional<std::string> faceError, bodyError, textError;
    std::vector<DetectorRect> faces;
    try {
        // Tallest first makes `faces.front()` the tallest face, which is the one used for the
        // descriptor and the card regions.
        faces = tallestFirst(steps.faces());
    } catch (const std::exception& error) {
        faceError = error.what();
        // The face list is cleared after a failure so that every later step sees no faces.
        faces.clear();
    }
    std::vector<JointMap> poses;
    try {
        poses = bodyPoints(steps.bodies(faces));
    } catch (const std::exception& error) {
        bodyError = error.what();
        poses.clear();
    }

    const bool readsCards = cardRegionCondition(faces, poses);
    std::optional<Box> focusBox;
    if (!readsCards) {
        // Treated as an object photo only when neither a face nor a pose was found.
        focusBox = focus(steps, faces.empty() && poses.empty());
    }
    const auto rectangles = heldCardRectangles(faces, poses, steps.rectangles);
    std::optional<std::vector<float>> descriptor;
    if (!faces.empty()) {
        descriptor = faceDescriptor(steps, faces.front());
    }
    std::optional<nlohmann::json> found;
    if (!evidenceSkipped(faces, poses)) {
        found = evidence(steps);
    }

    std::vector<TextLine> text;
    try {
        // Waits for the text step. `get` rethrows that step's exception, which is recorded with
        // the text prefix.
        text = pendingText.get();
    } catch (const std::exception& error) {
        textError = textRecognitionFailed + error.what();
        text.clear();
    }
    std::vector<std::string> errors;
    // Errors are listed in this order: text, faces, bodies.
    for (const auto* error : {&textError, &faceError, &bodyError}) {
        if (*error) {
            errors.push_back(**error);
        }
    }
    // This must follow the wait for text, because card reading checks and extends the whole-photo
    // lines.
    if (readsCards) {
        readHeldCardText(photo, steps, faces, poses, text);
    }

    std::vector<Box> faceBoxes;
    for (const auto& face : faces) {
        faceBoxes.push_back(box(face));
    }
    nlohmann::json result = {{"text", textLinesJson(text)},
                             {"faces", boxList(faceBoxes)},
                             {"poses", jointMapList(poses)},
                             {"rectangles", boxList(rectangles)}};
    if (descriptor) {
        result["face_descriptor"] = *descriptor;
    }
    if (focusBox) {
        result["focus"] = *focusBox;
    }
    if (found) {
        // Only these two keys are taken from the evidence object. Any other keys are ignored.
        for (const char* key : {"accessory_labels", "close_hand"}) {
            if (found->contains(key)) {
                result[key] = (*found)[key];
            }
        }
    }
    if (!errors.empty()) {
        result["errors"] = errors;
    }
    return result;
}

} // namespace modaro::vision
