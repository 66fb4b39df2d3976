#pragma once

#include "vision/command_line.hpp"
#include "vision/object_detection.hpp"
#include "vision/onnx/detectors.hpp"
#include "vision/onnx/text_models.hpp"
#include "vision/output.hpp"
#include "vision/photo_analysis.hpp"

#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

namespace modaro::vision {

// The models of one analysis, each loaded when a step first needs it; the object
// detector's findings serve both the body step (its people) and the saliency step.
class AnalysisModels {
public:
    explicit AnalysisModels(const Bitmap& photo) : photo_(photo) {}

    // The text models; throws with the problem's text when they cannot be loaded.
    const TextModels& text();
    const std::vector<DetectedObject>& objects();
    Models& models() { return models_; }

private:
    const Bitmap& photo_;
    Models models_;
    std::unique_ptr<OnnxRuntime> textRuntime_;
    std::unique_ptr<OnnxTextModels> text_;
    std::optional<std::vector<DetectedObject>> objects_;
};

// The analysis' steps on real models, for the photo at `path` decoded as `photo`.
AnalysisSteps analysisSteps(const std::filesystem::path& path, const Bitmap& photo,
                            AnalysisModels& models);

// "analyze": the whole-photo analysis on real models.
RunOutcome analyzeCommand(const Command& command);

} // namespace modaro::vision
