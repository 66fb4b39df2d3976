#pragma once

#include "vision/cutout.hpp"
#include "vision/face_alignment.hpp"
#include "vision/face_detection.hpp"
#include "vision/object_detection.hpp"
#include "vision/onnx/onnx_model.hpp"
#include "vision/pose_estimation.hpp"

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace modaro::vision {

// Model file names inside the models folder.
inline const std::string faceDetectorModel = "fr_detect.onnx";
inline const std::string faceLandmarkModel = "fr_landmark.onnx";
inline const std::string faceFeatureModel = "fr_feature.onnx";
inline const std::string poseModel = "movenet-thunder.onnx";
inline const std::string objectModel = "ssd_mobilenetv2_oidv4.onnx";
inline const std::string objectLabels = "ssd_mobilenetv2_oidv4_labels.txt";
inline const std::string personMatteModel = "selfie_segmentation.onnx";
inline const std::string bodyMatteModel = "blazepose-full.onnx";
inline const std::string salientMatteModel = "u2netp.onnx";

// Checks the named model file and loads it, or gives the error text for the user.
std::variant<OnnxModel, std::string> loadModel(OnnxRuntime& runtime, const std::string& name);

// A model that cannot be loaded while a step runs; its text is for the user.
struct ModelUnavailable : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The models of one run. A command first checks the files of every model it may need, so a
// broken installation fails every photo alike; each model is then loaded once, when a
// step first needs it (a photo without people never loads the pose model), and kept for
// the rest of the run.
class Models {
public:
    // Each model named in `choices` loads with its choice, every other with the defaults.
    explicit Models(std::map<std::string, SessionChoice> choices = {});
    // The problem text of the first file that is missing or damaged, or nothing. A file
    // found sound is not read again when its model loads.
    std::optional<std::string> check(const std::vector<std::string>& names);
    // The loaded model; throws ModelUnavailable when it cannot be loaded.
    const OnnxModel& get(const std::string& name);
    // A text file from the models folder, one entry a line (the object labels); throws
    // ModelUnavailable when it is missing or damaged.
    const std::vector<std::string>& lines(const std::string& name);

private:
    std::unique_ptr<OnnxRuntime> runtime_;
    std::map<std::string, SessionChoice> choices_;
    std::set<std::string> checked_;
    std::map<std::string, OnnxModel> loaded_;
    std::map<std::string, std::vector<std::string>> texts_;
};

// Each model's call as the core's pipelines take it: input pictures in the model's tensor
// form, outputs back as plain values. The model loads on the first call.
FaceModelCall faceModelCall(Models& models);
LandmarkModelCall landmarkModelCall(Models& models);
EmbeddingModelCall embeddingModelCall(Models& models);
PoseModelCall poseModelCall(Models& models);
ObjectModelCall objectModelCall(Models& models);
PersonMatteCall personMatteModelCall(Models& models);
PersonMatteCall bodyMatteModelCall(Models& models);
PersonMatteCall salientMatteModelCall(Models& models);

} // namespace modaro::vision
