#pragma once

#include "vision/accessory_evidence.hpp"
#include "vision/hand_pose.hpp"
#include "vision/onnx/detectors.hpp"

#include <string>
#include <vector>

namespace modaro::vision {

inline const std::string handLandmarkModel = "handlandmark-full.onnx";

// The model files the evidence needs, for a command's first check.
const std::vector<std::string>& evidenceModelNames();

// MediaPipe's hand landmark model: 224 x 224 RGB in 0..1 (NHWC) in; the joints in input
// pixels and the hand-presence score out.
HandLandmarkCall handLandmarkCall(Models& models);

// Accessory and footwear evidence with the real models: the Open Images object detector
// as the classifier and the hand landmark model for hands. Never fails; a model that
// cannot load counts as a failed request.
Evidence accessoryEvidence(const Bitmap& photo, Models& models);

} // namespace modaro::vision
