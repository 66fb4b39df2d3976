/*
 * Runs one invocation from start to finish. run parses the arguments, dispatch sends the Command
 * to its handler, and the face and pose handlers here decode the photo at detection size and check
 * their model files through a Models of their own. They then run the detectors and build the JSON
 * result. Parse errors, model runtime exceptions and other standard exceptions all become a failed
 * RunOutcome with a message instead of leaving run.
 */
#include "vision/commands.hpp"

#include "vision/analyze_command.hpp"
#include "vision/body_points.hpp"
#include "vision/detail_command.hpp"
#include "vision/faces.hpp"
#include "vision/mask_command.hpp"
#include "vision/onnx/detectors.hpp"
#include "vision/text_commands.hpp"
#include "vision/vips/decode.hpp"

#include <onnxruntime_cxx_api.h>

namespace modaro::vision {

namespace {

// Decode size for the face and pose commands (longer side, pixels).
constexpr int detectionSize = 2200;

nlohmann::json boxes(const std::vector<DetectorRect>& faces) {
    nlohmann::json list = nlohmann::json::array();
    for (const auto& face : faces) {
        list.push_back(box(face));
    }
    return list;
}

// The photo decoded for detection, once the files of every model the command may need
// are known to be sound; or the message that ends the command.
std::variant<Bitmap, std::string> prepare(const Command& command, Models& models,
                                          const std::vector<std::string>& modelNames) {
    // The photo is decoded before the models are checked, so an unreadable photo is reported ahead
    // of a model problem.
    auto photo = image(command.photoPath, detectionSize);
    if (auto* error = std::get_if<PhotoVisionError>(&photo)) {
        return error->message;
    }
    // A problem reported by check ends the command before any detector runs.
    if (auto problem = models.check(modelNames)) {
        return *problem;
    }
    return std::get<Bitmap>(std::move(photo));
}

RunOutcome facesCommand(const Command& command) {
    Models models;
    auto prepared = prepare(command, models, {faceDetectorModel});
    if (auto* problem = std::get_if<std::string>(&prepared)) {
        return failed(*problem);
    }
    const auto& photo = std::get<Bitmap>(prepared);
    // Only this command orders faces with tallestFirst; the pose output keeps detector order.
    return succeeded(boxes(tallestFirst(detectFaces(photo, faceModelCall(models)))));
}

RunOutcome poseCommand(const Command& command) {
    Models models;
    auto prepared =
        prepare(command, models, {faceDetectorModel, objectModel, objectLabels, poseModel});
    if (auto* problem = std::get_if<std::string>(&prepared)) {
        return failed(*problem);
    }
    const auto& photo = std::get<Bitmap>(prepared);
    // Pose needs both the faces and the person boxes (object detections with personLabel above
    // personRegionConfidence), so that detectBodies can place each body; the faces also go into
    // the output.
    const auto faces = detectFaces(photo, faceModelCall(models));
    const auto people =
        boxesOf(detectObjects(photo, objectModelCall(models), models.lines(objectLabels)),
                personLabel, personRegionConfidence);
    const auto bodies = detectBodies(photo, faces, people, poseModelCall(models));
    return succeeded({{"faces", boxes(faces)}, {"poses", jointMapList(bodyPoints(bodies))}});
}

RunOutcome dispatch(const Command& command) {
    switch (command.word) {
    case CommandWord::analyze:
        return analyzeCommand(command);
    case CommandWord::faces:
        return facesCommand(command);
    case CommandWord::pose:
        return poseCommand(command);
    case CommandWord::rosterText:
        return rosterTextCommand(command);
    case CommandWord::archiveCardText:
        return archiveCardTextCommand(command);
    case CommandWord::detail:
        return detailCommand(command);
    case CommandWord::mask:
        return maskCommand(command);
    }
    return failed(unknownImageCommand); // not reached: every word is handled above
}

} // namespace

RunOutcome run(const std::vector<std::string>& arguments) {
    auto parsed = parseCommandLine(arguments);
    if (auto* error = std::get_if<PhotoVisionError>(&parsed)) {
        return failed(error->message);
    }
    // The Ort::Exception handler must come first: it derives from std::exception, so the general
    // handler would otherwise catch it without the fixed prefix.
    try {
        return dispatch(std::get<Command>(parsed));
    } catch (const Ort::Exception& error) {
        return failed(std::string("模型推理失败：") + error.what());
    } catch (const std::exception& error) {
        return failed(error.what());
    }
}

} // namespace modaro::vision
