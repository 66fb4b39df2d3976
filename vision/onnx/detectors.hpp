#pragma once

#include "vision/bitmap.hpp"
#include "vision/body_points.hpp"
#include "vision/geometry.hpp"
#include "vision/onnx/onnx_model.hpp"

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace modaro::vision {

// Model file names inside the models folder.
inline const std::string faceDetectorModel = "fr_detect.onnx";
inline const std::string faceLandmarkModel = "fr_landmark.onnx";
inline const std::string faceFeatureModel = "fr_feature.onnx";
inline const std::string poseModel = "movenet-thunder.onnx";

// Checks the named model file and loads it, or gives the error text for the user.
std::variant<OnnxModel, std::string> loadModel(OnnxRuntime& runtime, const std::string& name);

// The face request: every face in the photo, in the detector's order (best score first).
std::vector<DetectorRect> detectFaces(const OnnxModel& detector, const Bitmap& photo);

// The feature print of one face crop: landmarks, alignment, then the recognition
// embedding scaled to unit length.
std::optional<std::vector<float>> faceFeaturePrint(const OnnxModel& landmarks,
                                                   const OnnxModel& embedding, const Bitmap& crop);

// The body-pose request: one observation per person found, people located from their
// faces (or, without faces, the whole photo when it clearly shows one person).
std::vector<BodyObservation> detectBodies(const OnnxModel& pose, const Bitmap& photo,
                                          const std::vector<DetectorRect>& faces);

} // namespace modaro::vision
