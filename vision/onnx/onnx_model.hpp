#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace Ort {
struct Env;
struct Session;
} // namespace Ort

namespace modaro::vision {

struct FloatTensor {
    std::vector<std::int64_t> shape;
    std::vector<float> data;
};

// A picture (interleaved 8-bit RGB, width x height) as planar channels normalised by
// ImageNet's mean and deviation, as many models were trained; `channels` picks each plane's
// source channel ({0, 1, 2} for RGB, {2, 1, 0} for BGR).
std::vector<float> imageNetPlanar(const std::vector<std::uint8_t>& rgb, int width, int height,
                                  const int (&channels)[3]);

// The ONNX Runtime environment of one run: CPU execution only, quiet logging (standard
// error belongs to the command's own message).
class OnnxRuntime {
public:
    OnnxRuntime();
    ~OnnxRuntime();
    OnnxRuntime(const OnnxRuntime&) = delete;
    OnnxRuntime& operator=(const OnnxRuntime&) = delete;
    Ort::Env& env() { return *env_; }

private:
    std::unique_ptr<Ort::Env> env_;
};

class MappedModelFile;

// How a session runs. By default it keeps its runs' intermediate tensors in ONNX Runtime's
// arena, which the next run reuses and which is never given back, and spreads each run over
// up to four cores. A model run once in a command, beside other work, whose tensors are
// large (the salient-object model's at 320 x 320 grow the arena by about 200 MB) rather
// frees them after the run.
struct SessionChoice {
    bool releaseRunMemory = false;
};

// One loaded model. Runs throw Ort::Exception on failure; commands turn that into their
// failure description.
class OnnxModel {
public:
    // Loads the model file (an ONNX model, or one in ONNX Runtime's own format when its name
    // ends in preparedModelSuffix); on failure gives ONNX Runtime's description.
    static std::variant<OnnxModel, std::string>
    load(OnnxRuntime& runtime, const std::filesystem::path& file, const SessionChoice& choice = {});
    OnnxModel(OnnxModel&&) noexcept;
    OnnxModel& operator=(OnnxModel&&) noexcept;
    ~OnnxModel();

    // Runs with one input and returns every output as float.
    std::vector<FloatTensor> run(std::vector<float>& input,
                                 const std::vector<std::int64_t>& shape) const;
    std::vector<FloatTensor> run(std::vector<std::int32_t>& input,
                                 const std::vector<std::int64_t>& shape) const;

private:
    explicit OnnxModel(std::unique_ptr<Ort::Session> session,
                       std::unique_ptr<MappedModelFile> mapping = nullptr);
    // Declared first so that it outlives the session that reads from it.
    std::unique_ptr<MappedModelFile> mapping_;
    std::unique_ptr<Ort::Session> session_;
    std::vector<std::string> inputNames_;
    std::vector<std::string> outputNames_;
};

} // namespace modaro::vision
