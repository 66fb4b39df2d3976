#include "vision/detail_command.hpp"

#include "vision/face_detection.hpp"
#include "vision/onnx/evidence.hpp"
#include "vision/vips/decode.hpp"

#include <exception>

namespace modaro::vision {

namespace {

// The small copy keeps the command quick.
constexpr int detailSize = 900;

} // namespace

RunOutcome detailCommand(const Command& command) {
    auto decoded = image(command.photoPath, detailSize);
    if (auto* error = std::get_if<PhotoVisionError>(&decoded)) {
        return failed(error->message);
    }
    const auto& photo = std::get<Bitmap>(decoded);
    Models models;
    // A broken installation is reported like in every other command, rather than passed
    // off as a photo without faces or evidence.
    auto needed = evidenceModelNames();
    needed.push_back(faceDetectorModel);
    if (auto problem = models.check(needed)) {
        return failed(*problem);
    }
    nlohmann::json result = evidenceJson(accessoryEvidence(photo, models));
    // A failed face detection only leaves "faces" out.
    try {
        nlohmann::json faces = nlohmann::json::array();
        for (const auto& face : detectFaces(photo, faceModelCall(models))) {
            faces.push_back(box(face));
        }
        result["faces"] = std::move(faces);
    } catch (const std::exception&) {
    }
    return succeeded(result);
}

} // namespace modaro::vision
