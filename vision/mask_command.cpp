/*
 * Runs the "mask" command from start to finish: it reserves the output, decodes the photo, checks
 * the model files, computes the subject matte with the real model calls, cuts the photo out with
 * it and commits the PNG. Each step returns its failure as the command's message, so the later,
 * costlier steps run only after the cheaper checks pass.
 */
#include "vision/mask_command.hpp"

#include "vision/cutout.hpp"
#include "vision/onnx/detectors.hpp"
#include "vision/opencv/grabcut.hpp"
#include "vision/posix/pending_output.hpp"
#include "vision/vips/decode.hpp"
#include "vision/vips/png_write.hpp"

namespace modaro::vision {

// The model calls are captured by value but the label lines by reference, which is why the
// returned calls must not outlive `models`.
CutoutModels cutoutModels(Models& models) {
    const auto& labels = models.lines(objectLabels);
    return {[faceCall = faceModelCall(models)](const Bitmap& picture) {
                return detectFaces(picture, faceCall);
            },
            [objectCall = objectModelCall(models), &labels](const Bitmap& picture) {
                return detectObjects(picture, objectCall, labels);
            },
            personMatteModelCall(models),
            [](const Bitmap& picture, const Trimap& trimap) {
                return grabCut(picture, trimap, segmentationRounds);
            },
            poseModelCall(models),
            bodyMatteModelCall(models),
            salientMatteModelCall(models)};
}

RunOutcome maskCommand(const Command& command) {
    // The output path is checked, and its file begun, before the photo is even decoded.
    auto pending = PendingOutput::create(command.outputPath, command.photoPath);
    if (auto* problem = std::get_if<std::string>(&pending)) {
        return failed(*problem);
    }
    auto decoded = image(command.photoPath, cutoutDecodeSize);
    if (auto* error = std::get_if<PhotoVisionError>(&decoded)) {
        return failed(error->message);
    }
    // The files are checked once, before any model runs, so a problem with a listed file is
    // reported before matting starts.
    Models models;
    if (auto problem = models.check({faceDetectorModel, objectModel, objectLabels, personMatteModel,
                                     poseModel, bodyMatteModel, salientMatteModel})) {
        return failed(*problem);
    }
    const auto& photo = std::get<Bitmap>(decoded);
    const auto mode = command.personMode ? CutoutMode::person : CutoutMode::subject;
    auto matte = subjectMatte(photo, mode, cutoutModels(models));
    if (auto* error = std::get_if<PhotoVisionError>(&matte)) {
        return failed(error->message);
    }
    auto png = encodePng(cutOut(photo, std::get<Matte>(matte)), photo.width, photo.height);
    if (auto* problem = std::get_if<std::string>(&png)) {
        return failed(*problem);
    }
    // The pending output is committed only once the PNG is fully encoded; every earlier return
    // leaves it uncommitted.
    if (auto problem = std::get<0>(pending)->commit(std::get<std::vector<std::uint8_t>>(png))) {
        return failed(*problem);
    }
    return succeededSilently();
}

} // namespace modaro::vision
