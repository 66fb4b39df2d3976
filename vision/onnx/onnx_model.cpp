/*
 * Wraps ONNX Runtime. One shared environment serves every session. A session loads either from a
 * plain ONNX file by path or from a prepared .ort file mapped into memory, and each run feeds one
 * tensor and copies every output into floats. When a session reads its weights from mapped bytes,
 * OnnxModel owns the mapping alongside the session, so the bytes stay mapped while the session
 * exists.
 */
#include "vision/onnx/onnx_model.hpp"

#include "common/unique_fd.hpp"
#include "vision/model_files.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <onnxruntime_cxx_api.h>
#include <stdexcept>
#include <sys/mman.h>
#include <sys/stat.h>
#include <thread>

namespace modaro::vision {

// channels picks the source byte for each plane, in mean and deviation order. A red value of 255
// becomes (1 - 0.485) / 0.229 ≈ 2.25.
std::vector<float> imageNetPlanar(const std::vector<std::uint8_t>& rgb, int width, int height,
                                  const int (&channels)[3]) {
    constexpr float mean[3] = {0.485f, 0.456f, 0.406f};
    constexpr float deviation[3] = {0.229f, 0.224f, 0.225f};
    const std::size_t plane = static_cast<std::size_t>(width) * height;
    std::vector<float> data(plane * 3);
    for (std::size_t i = 0; i < plane; ++i) {
        for (int c = 0; c < 3; ++c) {
            data[c * plane + i] = (rgb[i * 3 + channels[c]] / 255.0f - mean[c]) / deviation[c];
        }
    }
    return data;
}

OnnxRuntime::OnnxRuntime()
    : env_(std::make_unique<Ort::Env>(ORT_LOGGING_LEVEL_FATAL, "ModaroVision")) {}

OnnxRuntime::~OnnxRuntime() = default;

// A prepared model file mapped read-only for as long as its session lives: ONNX Runtime
// uses the weights in place.
class MappedModelFile {
public:
    explicit MappedModelFile(const std::filesystem::path& file) {
        // UniqueFd closes the descriptor when the constructor ends. An existing mapping stays
        // valid after its descriptor is closed.
        const UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
        struct stat status {};
        // An empty file is rejected here, because mapping zero bytes would fail.
        if (!fd || ::fstat(fd.get(), &status) != 0 || status.st_size <= 0) {
            throw std::runtime_error(file.string() + ": " + std::strerror(errno));
        }
        size_ = static_cast<std::size_t>(status.st_size);
        void* bytes = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd.get(), 0);
        if (bytes == MAP_FAILED) {
            throw std::runtime_error(file.string() + ": " + std::strerror(errno));
        }
        bytes_ = bytes;
    }
    MappedModelFile(const MappedModelFile&) = delete;
    MappedModelFile& operator=(const MappedModelFile&) = delete;
    ~MappedModelFile() { ::munmap(bytes_, size_); }
    const void* bytes() const { return bytes_; }
    std::size_t size() const { return size_; }

private:
    void* bytes_ = nullptr;
    std::size_t size_ = 0;
};

OnnxModel::OnnxModel(std::unique_ptr<Ort::Session> session,
                     std::unique_ptr<MappedModelFile> mapping)
    : mapping_(std::move(mapping)), session_(std::move(session)) {
    Ort::AllocatorWithDefaultOptions allocator;
    for (std::size_t i = 0; i < session_->GetInputCount(); ++i) {
        // The names are copied into strings because the allocated names are freed at the end of
        // each expression.
        inputNames_.emplace_back(session_->GetInputNameAllocated(i, allocator).get());
    }
    for (std::size_t i = 0; i < session_->GetOutputCount(); ++i) {
        outputNames_.emplace_back(session_->GetOutputNameAllocated(i, allocator).get());
    }
}

OnnxModel::OnnxModel(OnnxModel&&) noexcept = default;
OnnxModel& OnnxModel::operator=(OnnxModel&&) noexcept = default;
OnnxModel::~OnnxModel() = default;

std::variant<OnnxModel, std::string> OnnxModel::load(OnnxRuntime& runtime,
                                                     const std::filesystem::path& file,
                                                     const SessionChoice& choice) {
    try {
        Ort::SessionOptions options;
        // The CPU execution provider is the default and the only one registered.
        const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
        options.SetIntraOpNumThreads(static_cast<int>(std::min(cores, 4u)));
        options.SetInterOpNumThreads(1);
        options.SetGraphOptimizationLevel(GraphOptimizationLevel::ORT_ENABLE_ALL);
        // Spinning worker threads cost about a quarter more CPU per text reading and take
        // cores from other processes on a busy machine, for no measurable gain in time.
        options.AddConfigEntry("session.intra_op.allow_spinning", "0");
        if (choice.releaseRunMemory) {
            // Without the arena, memory used by a run is released afterwards instead of being kept
            // pooled.
            options.DisableCpuMemArena();
        }
        // Any extension other than .ort loads from the path as plain ONNX.
        if (file.extension() != preparedModelSuffix) {
            return OnnxModel(std::make_unique<Ort::Session>(runtime.env(), file.c_str(), options));
        }
        auto mapping = std::make_unique<MappedModelFile>(file);
        options.AddConfigEntry("session.load_model_format", "ORT");
        options.AddConfigEntry("session.use_ort_model_bytes_directly", "1");
        // These entries make the session use the mapped bytes and their weights in place. This is
        // why the mapping moves into the OnnxModel with the session.
        options.AddConfigEntry("session.use_ort_model_bytes_for_initializers", "1");
        auto session = std::make_unique<Ort::Session>(runtime.env(), mapping->bytes(),
                                                      mapping->size(), options);
        return OnnxModel(std::move(session), std::move(mapping));
    } catch (const Ort::Exception& error) {
        return std::string(error.what());
    } catch (const std::runtime_error& error) {
        return std::string(error.what());
    }
}

namespace {

// Only the first input name is fed, so every model here takes a single input. Every output is
// requested in graph order.
std::vector<FloatTensor> runSession(Ort::Session& session, const std::vector<std::string>& inputs,
                                    const std::vector<std::string>& outputs, Ort::Value input) {
    std::vector<const char*> inputNames{inputs.front().c_str()};
    std::vector<const char*> outputNames;
    for (const auto& name : outputs) {
        outputNames.push_back(name.c_str());
    }
    auto values = session.Run(Ort::RunOptions{nullptr}, inputNames.data(), &input, 1,
                              outputNames.data(), outputNames.size());
    std::vector<FloatTensor> result;
    for (auto& value : values) {
        auto info = value.GetTensorTypeAndShapeInfo();
        FloatTensor tensor{info.GetShape(), {}};
        const std::size_t count = info.GetElementCount();
        // Int32 and int64 outputs are converted to float. Int64 values above 2^24 lose precision.
        // Any other element type keeps its shape but gets empty data.
        if (info.GetElementType() == ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT) {
            const float* data = value.GetTensorData<float>();
            tensor.data.assign(data, data + count);
        } else if (info.GetElementType() == ONNX_TENSOR_ELEMENT_DATA_TYPE_INT32) {
            const std::int32_t* data = value.GetTensorData<std::int32_t>();
            tensor.data.assign(data, data + count);
        } else if (info.GetElementType() == ONNX_TENSOR_ELEMENT_DATA_TYPE_INT64) {
            const std::int64_t* data = value.GetTensorData<std::int64_t>();
            tensor.data.assign(data, data + count);
        }
        result.push_back(std::move(tensor));
    }
    return result;
}

} // namespace

std::vector<FloatTensor> OnnxModel::run(std::vector<float>& input,
                                        const std::vector<std::int64_t>& shape) const {
    auto memory = Ort::MemoryInfo::CreateCpu(OrtArenaAllocator, OrtMemTypeDefault);
    // The tensor wraps the caller's buffer without copying it. This is why input is a non-const
    // reference that must stay alive through the run.
    auto value = Ort::Value::CreateTensor<float>(memory, input.data(), input.size(), shape.data(),
                                                 shape.size());
    return runSession(*session_, inputNames_, outputNames_, std::move(value));
}

std::vector<FloatTensor> OnnxModel::run(std::vector<std::int32_t>& input,
                                        const std::vector<std::int64_t>& shape) const {
    auto memory = Ort::MemoryInfo::CreateCpu(OrtArenaAllocator, OrtMemTypeDefault);
    auto value = Ort::Value::CreateTensor<std::int32_t>(memory, input.data(), input.size(),
                                                        shape.data(), shape.size());
    return runSession(*session_, inputNames_, outputNames_, std::move(value));
}

} // namespace modaro::vision
