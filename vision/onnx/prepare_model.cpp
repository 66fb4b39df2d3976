// Build step: writes an ONNX model in ONNX Runtime's own format, which a run maps and loads
// several times faster than the ONNX file (nothing to parse, weights used in place). The
// graph optimisations that hold on any processor are applied here; the layout ones that
// depend on the processor are left to each run.
// Usage: vision_prepare_model MODEL.onnx OUTPUT
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <onnxruntime_cxx_api.h>
#include <string>
#include <system_error>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s MODEL.onnx OUTPUT\n", argv[0]);
        return 64;
    }
    // The runtime keeps telemetry files under ~/.cache and $TMPDIR unless told not to.
    setenv("ORT_DISABLE_TELEMETRY", "1", 1);
    const std::filesystem::path output = argv[2];
    auto partial = output;
    partial += ".partial";
    try {
        Ort::Env env(ORT_LOGGING_LEVEL_ERROR, "vision_prepare_model");
        Ort::SessionOptions options;
        options.SetGraphOptimizationLevel(GraphOptimizationLevel::ORT_ENABLE_EXTENDED);
        options.AddConfigEntry("session.save_model_format", "ORT");
        options.SetOptimizedModelFilePath(partial.c_str());
        Ort::Session session(env, argv[1], options);
    } catch (const Ort::Exception& error) {
        std::error_code ignored;
        std::filesystem::remove(partial, ignored);
        std::fprintf(stderr, "%s: cannot prepare the model: %s\n", argv[1], error.what());
        return 1;
    }
    std::error_code error;
    std::filesystem::rename(partial, output, error);
    if (error) {
        std::filesystem::remove(partial, error);
        std::fprintf(stderr, "%s: cannot write the prepared model\n", argv[2]);
        return 1;
    }
    return 0;
}
