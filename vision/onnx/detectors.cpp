/*
 * Checks and loads the ONNX models from the models folder, and turns each one into a call that
 * converts a Bitmap into the model's input tensor and returns its outputs. Models holds one run's
 * state. check records the files it finds sound in checked_ so that get and lines skip the
 * checksum later. get creates the runtime on its first load and caches each session by name. Every
 * call factory captures Models by reference, so the Models object must outlive every call it hands
 * out.
 */
#include "vision/onnx/detectors.hpp"

#include "vision/model_files.hpp"

#include <fstream>

namespace modaro::vision {

namespace {

// On failure the runtime's error text goes inside the fixed phrase passed as detail to
// modelProblem, so the user sees the file and the reason together.
std::variant<OnnxModel, std::string> loadCheckedModel(OnnxRuntime& runtime,
                                                      const std::filesystem::path& file,
                                                      const SessionChoice& choice = {}) {
    auto loaded = OnnxModel::load(runtime, file, choice);
    if (auto* error = std::get_if<std::string>(&loaded)) {
        return modelProblem(file, "无法加载（" + *error + "）");
    }
    return loaded;
}

} // namespace

// Loads without caching and with the default session choice. A failed checksum check is returned
// before any load is attempted.
std::variant<OnnxModel, std::string> loadModel(OnnxRuntime& runtime, const std::string& name) {
    const auto folder = modelsFolder();
    if (auto problem = checkModelFile(folder, name)) {
        return *problem;
    }
    return loadCheckedModel(runtime, loadableModelFile(folder, name));
}

Models::Models(std::map<std::string, SessionChoice> choices) : choices_(std::move(choices)) {}

// Stops at the first problem. Names before it stay recorded as sound, and the failing name is not
// recorded, so it is checked again on the next call.
std::optional<std::string> Models::check(const std::vector<std::string>& names) {
    const auto folder = modelsFolder();
    for (const auto& name : names) {
        if (checked_.count(name) == 0) {
            if (auto problem = checkModelFile(folder, name)) {
                return problem;
            }
            checked_.insert(name);
        }
    }
    return std::nullopt;
}

const OnnxModel& Models::get(const std::string& name) {
    // A std::map keeps references valid across later insertions, so the returned model lives as
    // long as this Models object.
    if (auto found = loaded_.find(name); found != loaded_.end()) {
        return found->second;
    }
    // A failed check or load is not cached, so the next get of the same name tries again.
    if (auto problem = check({name})) {
        throw ModelUnavailable(*problem);
    }
    if (!runtime_) {
        runtime_ = std::make_unique<OnnxRuntime>();
    }
    const auto choice = choices_.find(name);
    // The prepared .ort file is used when its own checksum matches, otherwise the plain model
    // file.
    auto model = loadCheckedModel(*runtime_, loadableModelFile(modelsFolder(), name),
                                  choice != choices_.end() ? choice->second : SessionChoice{});
    if (auto* problem = std::get_if<std::string>(&model)) {
        throw ModelUnavailable(*problem);
    }
    return loaded_.emplace(name, std::get<OnnxModel>(std::move(model))).first->second;
}

const std::vector<std::string>& Models::lines(const std::string& name) {
    if (auto found = texts_.find(name); found != texts_.end()) {
        return found->second;
    }
    if (auto problem = check({name})) {
        throw ModelUnavailable(*problem);
    }
    std::vector<std::string> lines;
    // The file has passed check, but if it still cannot be opened the list comes back empty and is
    // cached as such.
    std::ifstream in(modelsFolder() / name);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return texts_.emplace(name, std::move(lines)).first->second;
}

namespace {

// Planar RGB, (value - 127) / 128, as the face models were trained.
std::vector<float> planarCentred(const Bitmap& picture) {
    // Converts interleaved pixels into three planes. 255 maps to about 0.99 and 0 maps to about
    // -0.99.
    const std::size_t plane = static_cast<std::size_t>(picture.width) * picture.height;
    std::vector<float> data(plane * 3);
    for (std::size_t i = 0; i < plane; ++i) {
        for (int c = 0; c < 3; ++c) {
            data[c * plane + i] = (picture.rgb[i * 3 + c] - 127.0f) / 128.0f;
        }
    }
    return data;
}

// NHWC RGB, value / 255, as the matte models take it.
std::vector<float> unitScaled(const Bitmap& picture) {
    // Keeps the interleaved order, so a byte of 255 becomes 1.0.
    std::vector<float> data(picture.rgb.size());
    for (std::size_t i = 0; i < data.size(); ++i) {
        data[i] = picture.rgb[i] / 255.0f;
    }
    return data;
}

// An output index the model did not produce gives an empty vector instead of an error.
std::vector<float> output(std::vector<FloatTensor> outputs, std::size_t index) {
    return index < outputs.size() ? std::move(outputs[index].data) : std::vector<float>{};
}

} // namespace

FaceModelCall faceModelCall(Models& models) {
    return [&models](const Bitmap& input) {
        auto data = planarCentred(input);
        auto outputs = models.get(faceDetectorModel).run(data, {1, 3, input.height, input.width});
        return FaceModelOutput{output(outputs, 0), output(outputs, 1)};
    };
}

LandmarkModelCall landmarkModelCall(Models& models) {
    return [&models](const Bitmap& face) {
        // Grey, / 256.
        std::vector<float> grey(static_cast<std::size_t>(face.width) * face.height);
        for (std::size_t i = 0; i < grey.size(); ++i) {
            grey[i] = (0.299f * face.rgb[i * 3] + 0.587f * face.rgb[i * 3 + 1] +
                       0.114f * face.rgb[i * 3 + 2]) /
                      256.0f;
        }
        const auto values =
            output(models.get(faceLandmarkModel).run(grey, {1, 1, face.height, face.width}), 0);
        std::vector<Point2> points;
        // Values are read as (x, y) pairs. An odd trailing value is ignored.
        for (std::size_t i = 0; i + 1 < values.size(); i += 2) {
            points.push_back({values[i], values[i + 1]});
        }
        return points;
    };
}

EmbeddingModelCall embeddingModelCall(Models& models) {
    return [&models](const Bitmap& aligned) {
        auto data = planarCentred(aligned);
        return output(models.get(faceFeatureModel).run(data, {1, 3, aligned.height, aligned.width}),
                      0);
    };
}

PoseModelCall poseModelCall(Models& models) {
    return [&models](const Bitmap& input) {
        // NHWC int32, 0..255.
        std::vector<std::int32_t> data(input.rgb.begin(), input.rgb.end());
        return output(models.get(poseModel).run(data, {1, input.height, input.width, 3}), 0);
    };
}

ObjectModelCall objectModelCall(Models& models) {
    return [&models](const Bitmap& input) {
        // NHWC float, -1..1.
        std::vector<float> data(input.rgb.size());
        for (std::size_t i = 0; i < data.size(); ++i) {
            // Maps bytes to -1..1: 0 becomes -1 and 255 becomes 1.
            data[i] = input.rgb[i] / 127.5f - 1.0f;
        }
        auto outputs = models.get(objectModel).run(data, {1, input.height, input.width, 3});
        return ObjectModelOutput{output(outputs, 0), output(outputs, 1)};
    };
}

PersonMatteCall personMatteModelCall(Models& models) {
    return [&models](const Bitmap& input) {
        // One sigmoid value per input pixel comes back.
        auto data = unitScaled(input);
        return output(models.get(personMatteModel).run(data, {1, input.height, input.width, 3}), 0);
    };
}

PersonMatteCall bodyMatteModelCall(Models& models) {
    return [&models](const Bitmap& input) {
        // Of the pose model's outputs (flag, heatmaps, landmarks, world landmarks,
        // segmentation), the segmentation is the one with a value per pixel.
        auto data = unitScaled(input);
        const auto pixels = static_cast<std::size_t>(input.width) * input.height;
        // The first output holding exactly one value per pixel is taken. If none matches, the
        // result is empty.
        for (auto& tensor :
             models.get(bodyMatteModel).run(data, {1, input.height, input.width, 3})) {
            if (tensor.data.size() == pixels) {
                return std::move(tensor.data);
            }
        }
        return std::vector<float>{};
    };
}

PersonMatteCall salientMatteModelCall(Models& models) {
    return [&models](const Bitmap& input) {
        // Planar RGB normalised by ImageNet's mean and deviation, as U2-Net was trained; of
        // its seven side outputs (each a sigmoid per pixel) the first is the fused one.
        constexpr int rgb[3] = {0, 1, 2};
        auto data = imageNetPlanar(input.rgb, input.width, input.height, rgb);
        return output(models.get(salientMatteModel).run(data, {1, 3, input.height, input.width}),
                      0);
    };
}

} // namespace modaro::vision
