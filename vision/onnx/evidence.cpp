/*
 * Connects the accessory evidence to the real models. The object detector, with its label list,
 * serves as the classifier, and the hand landmark model supplies hand points. The two constants
 * index the hand model's outputs by their position in its graph.
 */
#include "vision/onnx/evidence.hpp"

namespace modaro::vision {

namespace {

// The converted model's outputs, in the order of its graph: world joints (metres), joints
// in input pixels, hand presence, handedness.
constexpr std::size_t handJointsOutput = 1;
constexpr std::size_t handPresenceOutput = 2;

} // namespace

const std::vector<std::string>& evidenceModelNames() {
    // The label text file is listed alongside the two models, so a command's first check also
    // covers it.
    static const std::vector<std::string> names = {objectModel, objectLabels, handLandmarkModel};
    return names;
}

HandLandmarkCall handLandmarkCall(Models& models) {
    return [&models](const Bitmap& input) {
        std::vector<float> data(input.rgb.size());
        for (std::size_t i = 0; i < data.size(); ++i) {
            data[i] = input.rgb[i] / 255.0f;
        }
        auto outputs = models.get(handLandmarkModel).run(data, {1, input.height, input.width, 3});
        HandLandmarks landmarks;
        // Testing the presence index also guarantees that the joints index exists. When the test
        // fails, the landmarks keep their default values.
        if (outputs.size() > handPresenceOutput && !outputs[handPresenceOutput].data.empty()) {
            landmarks.joints = std::move(outputs[handJointsOutput].data);
            landmarks.presence = outputs[handPresenceOutput].data.front();
        }
        return landmarks;
    };
}

Evidence accessoryEvidence(const Bitmap& photo, Models& models) {
    const ClassifierCall classify =
        [&models](const Bitmap& picture) -> std::optional<std::vector<Classification>> {
        // The model call is wrapped anew on every request. The loaded models themselves stay
        // cached in Models.
        return objectClassifier(objectModelCall(models), models.lines(objectLabels))(picture);
    };
    const HandPoseCall hands = [&models](const Bitmap& image, int maximumHands) {
        auto found = detectHands(image, handLandmarkCall(models));
        // detectHands' order is kept and anything beyond maximumHands is cut off.
        if (found.size() > static_cast<std::size_t>(maximumHands)) {
            found.resize(static_cast<std::size_t>(maximumHands));
        }
        return std::optional<std::vector<HandPoints>>(std::move(found));
    };
    return accessoryEvidence(photo, classify, hands);
}

} // namespace modaro::vision
