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

// One loaded model. Runs throw Ort::Exception on failure; commands turn that into their
// failure description.
class OnnxModel {
public:
    // Loads the model file (an ONNX model, or one in ONNX Runtime's own format when its name
    // ends in preparedModelSuffix); on failure gives ONNX Runtime's description.
    static std::variant<OnnxModel, std::string> load(OnnxRuntime& runtime,
                                                     const std::filesystem::path& file);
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
