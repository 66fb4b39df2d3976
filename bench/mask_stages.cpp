// Times the steps of ModaroVision's "mask" in one process, each with its share of the whole:
//   mask_stages PHOTO OUTPUT person|subject
// Steps: decoding at 4200 px, loading the three models, the face and object detectors, the
// person mattes of each person's square, composing the instances, the colour segmentation of
// the chosen person, refining the matte at full
// size, composing the RGBA picture and writing the PNG.
#include "vision/cutout.hpp"
#include "vision/mask_command.hpp"
#include "vision/onnx/detectors.hpp"
#include "vision/opencv/grabcut.hpp"
#include "vision/posix/pending_output.hpp"
#include "vision/vips/decode.hpp"
#include "vision/vips/png_write.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

using namespace modaro::vision;

int main(int argc, char** argv) {
    setenv("ORT_DISABLE_TELEMETRY", "1", 1);
    if (argc != 4) {
        std::fprintf(stderr, "usage: mask_stages PHOTO OUTPUT person|subject\n");
        return 2;
    }
    std::vector<std::pair<std::string, double>> steps;
    auto last = std::chrono::steady_clock::now();
    const auto mark = [&](const std::string& step) {
        const auto now = std::chrono::steady_clock::now();
        steps.emplace_back(step, std::chrono::duration<double, std::milli>(now - last).count());
        last = now;
    };
    auto pending = PendingOutput::create(argv[2], argv[1]);
    if (auto* problem = std::get_if<std::string>(&pending)) {
        std::fprintf(stderr, "%s\n", problem->c_str());
        return 1;
    }
    auto decoded = image(argv[1], cutoutDecodeSize);
    if (!std::holds_alternative<Bitmap>(decoded)) {
        std::fprintf(stderr, "cannot decode %s\n", argv[1]);
        return 1;
    }
    const auto& photo = std::get<Bitmap>(decoded);
    mark("decode");
    Models models;
    for (const auto& name :
         {faceDetectorModel, objectModel, personMatteModel, poseModel, bodyMatteModel}) {
        models.get(name);
    }
    models.lines(objectLabels);
    mark("load models");
    const auto calls = cutoutModels(models);
    const auto mode = std::string(argv[3]) == "person" ? CutoutMode::person : CutoutMode::subject;
    auto matte = subjectMatte(photo, mode, calls, [&](const char* step) { mark(step); });
    if (!std::holds_alternative<Matte>(matte)) {
        std::fprintf(stderr, "%s\n", std::get<PhotoVisionError>(matte).message.c_str());
        return 1;
    }
    const auto rgba = cutOut(photo, std::get<Matte>(matte));
    mark("compose RGBA");
    auto png = encodePng(rgba, photo.width, photo.height);
    if (auto* problem = std::get_if<std::string>(&png)) {
        std::fprintf(stderr, "%s\n", problem->c_str());
        return 1;
    }
    if (auto problem = std::get<0>(pending)->commit(std::get<std::vector<std::uint8_t>>(png))) {
        std::fprintf(stderr, "%s\n", problem->c_str());
        return 1;
    }
    mark("write PNG");
    double total = 0;
    for (const auto& [name, ms] : steps) {
        total += ms;
    }
    std::printf("%dx%d, %s mode: %.0f ms in all\n", photo.width, photo.height, argv[3], total);
    for (const auto& [name, ms] : steps) {
        std::printf("  %-26s %7.0f ms  %5.1f %%\n", name.c_str(), ms, 100.0 * ms / total);
    }
    return 0;
}
