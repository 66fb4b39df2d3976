#include "vision/commands.hpp"

#include "vision/body_points.hpp"
#include "vision/faces.hpp"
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

nlohmann::json jointMaps(const std::vector<JointMap>& bodies) {
    nlohmann::json list = nlohmann::json::array();
    for (const auto& joints : bodies) {
        nlohmann::json map = nlohmann::json::object();
        for (const auto& [name, point] : joints) {
            map[name] = point;
        }
        list.push_back(std::move(map));
    }
    return list;
}

// The decoded photo and the sessions of the models a command needs, loaded only once
// the photo has been read; or the message that ends the command.
struct Prepared {
    Bitmap photo;
    std::vector<OnnxModel> models;
};

std::variant<Prepared, std::string> prepare(const Command& command, OnnxRuntime& runtime,
                                            const std::vector<std::string>& modelNames) {
    auto photo = image(command.photoPath, detectionSize);
    if (auto* error = std::get_if<PhotoVisionError>(&photo)) {
        return error->message;
    }
    Prepared prepared{std::get<Bitmap>(std::move(photo)), {}};
    for (const auto& name : modelNames) {
        auto model = loadModel(runtime, name);
        if (auto* problem = std::get_if<std::string>(&model)) {
            return *problem;
        }
        prepared.models.push_back(std::get<OnnxModel>(std::move(model)));
    }
    return prepared;
}

RunOutcome facesCommand(const Command& command) {
    OnnxRuntime runtime;
    auto prepared = prepare(command, runtime, {faceDetectorModel});
    if (auto* problem = std::get_if<std::string>(&prepared)) {
        return failed(*problem);
    }
    auto& [photo, models] = std::get<Prepared>(prepared);
    return succeeded(boxes(tallestFirst(detectFaces(models[0], photo))));
}

RunOutcome poseCommand(const Command& command) {
    OnnxRuntime runtime;
    auto prepared = prepare(command, runtime, {faceDetectorModel, poseModel});
    if (auto* problem = std::get_if<std::string>(&prepared)) {
        return failed(*problem);
    }
    auto& [photo, models] = std::get<Prepared>(prepared);
    const auto faces = detectFaces(models[0], photo);
    const auto bodies = detectBodies(models[1], photo, faces);
    return succeeded({{"faces", boxes(faces)}, {"poses", jointMaps(bodyPoints(bodies))}});
}

RunOutcome notAvailableYet(const Command& command) {
    return failed(
        "指令“" + commandWordText(command.word) +
        "”在此版本中尚不可用；目前可用的指令：faces、pose、roster-text、archive-card-text");
}

RunOutcome dispatch(const Command& command) {
    switch (command.word) {
    case CommandWord::faces:
        return facesCommand(command);
    case CommandWord::pose:
        return poseCommand(command);
    case CommandWord::rosterText:
        return rosterTextCommand(command);
    case CommandWord::archiveCardText:
        return archiveCardTextCommand(command);
    default:
        return notAvailableYet(command);
    }
}

} // namespace

RunOutcome run(const std::vector<std::string>& arguments) {
    auto parsed = parseCommandLine(arguments);
    if (auto* error = std::get_if<PhotoVisionError>(&parsed)) {
        return failed(error->message);
    }
    try {
        return dispatch(std::get<Command>(parsed));
    } catch (const Ort::Exception& error) {
        return failed(std::string("模型推理失败：") + error.what());
    } catch (const std::exception& error) {
        return failed(error.what());
    }
}

} // namespace modaro::vision
