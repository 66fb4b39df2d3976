#pragma once

#include "vision/command_line.hpp"
#include "vision/cutout.hpp"
#include "vision/onnx/detectors.hpp"
#include "vision/output.hpp"

namespace modaro::vision {

// The cut-out's model calls on real models (and OpenCV's GrabCut); `models` must outlive
// them.
CutoutModels cutoutModels(Models& models);

// "mask": the photo's subject cut out of its background, written as an RGBA PNG.
RunOutcome maskCommand(const Command& command);

} // namespace modaro::vision
