#include "vision/analyze_command.hpp"

#include "vision/faces.hpp"
#include "vision/onnx/detectors.hpp"
#include "vision/onnx/evidence.hpp"
#include "vision/onnx/text_models.hpp"
#include "vision/opencv/rectangles.hpp"
#include "vision/opencv/saliency_map.hpp"
#include "vision/photo_analysis.hpp"
#include "vision/started_beside.hpp"
#include "vision/vips/decode.hpp"

#include <memory>
#include <stdexcept>

namespace modaro::vision {

namespace {

// Detection runs on the photo at this size (longer side, pixels); card regions are read
// again at the text commands' size.
constexpr int detectionSize = 2200;
constexpr int cardTextSize = 4200;
constexpr SessionChoice salientFocusSession{.releaseRunMemory = true};

// The salient-object model's subject of the whole photo (squeezed into its square);
// nothing when the model cannot run or sees no subject.
std::optional<SalientObject> salientModelSubject(const Bitmap& photo, Models& models) {
    const int n = salientMatteInputSize;
    try {
        SaliencyMap matte{
            n, n,
            salientMatteModelCall(models)(
                warp(photo, regionTransform(0, 0, photo.width, photo.height, n, n), n, n))};
        if (matte.values.size() != static_cast<std::size_t>(n) * n) {
            return std::nullopt;
        }
        return salientMatteSubject(matte);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace

AnalysisModels::AnalysisModels()
    // The salient-object model runs once, on object photos only, beside the text step: its
    // large tensors are given back rather than kept to the end of the run, and it leaves
    // the other core to the text step.
    : models_({{salientMatteModel, salientFocusSession}}),
      textRuntime_(std::make_unique<OnnxRuntime>()) {
    const auto load = [runtime = textRuntime_.get()] {
        auto loaded = OnnxTextModels::load(*runtime);
        if (auto* problem = std::get_if<std::string>(&loaded)) {
            throw std::runtime_error(*problem);
        }
        return std::make_shared<const OnnxTextModels>(std::get<OnnxTextModels>(std::move(loaded)));
    };
    text_ = startedBeside(load).share();
}

const TextModels& AnalysisModels::text() const {
    // Each caller waits through its own copy of the future.
    const auto loading = text_;
    return *loading.get();
}

const std::vector<DetectedObject>& AnalysisModels::objects(const Bitmap& photo) {
    if (!objects_) {
        objects_ = detectObjects(photo, objectModelCall(models_), models_.lines(objectLabels));
    }
    return *objects_;
}

AnalysisSteps analysisSteps(const std::filesystem::path& path, const Bitmap& photo,
                            AnalysisModels& models) {
    AnalysisSteps steps;
    steps.text = [&] {
        return recognize(photo, models.text(), &models.secondReader());
    };
    steps.faces = [&] {
        return detectFaces(photo, faceModelCall(models.models()));
    };
    steps.bodies = [&](const std::vector<DetectorRect>& faces) {
        const auto people = boxesOf(models.objects(photo), personLabel, personRegionConfidence);
        return detectBodies(photo, faces, people, poseModelCall(models.models()));
    };
    steps.saliency = [&](bool objectPhoto) {
        // A failed object detector leaves the contrast maps alone to find the focus.
        std::vector<DetectedObject> objects;
        try {
            objects = models.objects(photo);
        } catch (const std::exception&) {
            objects.clear();
        }
        // On an object photo the salient-object model names the thing itself where the
        // detector leaves it in doubt; its colours against the border stand in when the
        // model is not asked, sees nothing or cannot run.
        std::optional<SalientObject> modelSubject;
        std::optional<Box> subject;
        if (objectPhoto) {
            if (focusInDoubt(objects)) {
                modelSubject = salientModelSubject(photo, models.models());
            }
            if (!modelSubject) {
                const Bitmap grid = warp(photo,
                                         regionTransform(0, 0, photo.width, photo.height,
                                                         subjectGridSide, subjectGridSide),
                                         subjectGridSide, subjectGridSide);
                subject = subjectAgainstBorder(borderContrast(grid));
            }
        }
        auto salient = salientObjects(objects, spectralResidual(photo), subject);
        if (modelSubject) {
            salient.push_back(*modelSubject);
        }
        return salient;
    };
    steps.cardPhoto = [path]() -> std::optional<Bitmap> {
        auto larger = image(path, cardTextSize);
        if (auto* bitmap = std::get_if<Bitmap>(&larger)) {
            return std::move(*bitmap);
        }
        return std::nullopt;
    };
    steps.recognizeCrop = [&](const Bitmap& crop) {
        return recognize(crop, models.text(), &models.secondReader());
    };
    steps.rectangles = [&] {
        return detectRectangles(photo);
    };
    steps.descriptor = [&](const DetectorRect& face) {
        return descriptor(photo, face, [&](const Bitmap& crop) {
            return faceFeaturePrint(crop, landmarkModelCall(models.models()),
                                    embeddingModelCall(models.models()));
        });
    };
    steps.evidence = [&] {
        return std::optional<nlohmann::json>(
            evidenceJson(accessoryEvidence(photo, models.models())));
    };
    return steps;
}

RunOutcome analyzeCommand(const Command& command) {
    AnalysisModels models;
    auto decoded = image(command.photoPath, detectionSize);
    if (auto* error = std::get_if<PhotoVisionError>(&decoded)) {
        return failed(error->message);
    }
    const auto& photo = std::get<Bitmap>(decoded);
    return succeeded(analyzePhoto(photo, analysisSteps(command.photoPath, photo, models)));
}

} // namespace modaro::vision
