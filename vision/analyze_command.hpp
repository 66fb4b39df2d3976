#pragma once

#include "vision/command_line.hpp"
#include "vision/object_detection.hpp"
#include "vision/onnx/detectors.hpp"
#include "vision/onnx/text_models.hpp"
#include "vision/output.hpp"
#include "vision/photo_analysis.hpp"
#include "vision/tesseract/line_reader.hpp"

#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <vector>

namespace modaro::vision {

// The models of one analysis, each loaded when a step first needs it, except the text
// models: they start loading at once, beside the decoding of the photo. The object
// detector's findings serve both the body step (its people) and the saliency step.
class AnalysisModels {
public:
    AnalysisModels();

    // The text models; throws with the problem's text when they cannot be loaded. Safe to
    // call from several threads.
    const TextModels& text() const;
    // The second reading of lines the text models may have misread; started when first
    // needed.
    const SecondReader& secondReader() const { return secondReader_; }
    const std::vector<DetectedObject>& objects(const Bitmap& photo);
    Models& models() { return models_; }

private:
    Models models_;
    // Declared before the models that run in it; the future waits for the loading when
    // dropped.
    std::unique_ptr<OnnxRuntime> textRuntime_;
    std::shared_future<std::shared_ptr<const OnnxTextModels>> text_;
    std::optional<std::vector<DetectedObject>> objects_;
    TesseractLineReader secondReader_;
};

// The analysis' steps on real models, for the photo at `path` decoded as `photo`.
AnalysisSteps analysisSteps(const std::filesystem::path& path, const Bitmap& photo,
                            AnalysisModels& models);

// "analyze": the whole-photo analysis on real models.
RunOutcome analyzeCommand(const Command& command);

} // namespace modaro::vision
