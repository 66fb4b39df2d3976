/*
 * Runs the text detector, angle classifier and recogniser on ONNX Runtime. load reads the
 * character list and then loads the three models in order, returning the first problem it meets.
 * detect feeds the whole picture as ImageNet-normalised BGR. upsideDown and read pack line
 * pictures into planar batches through putLine: the classifier works at a fixed 192 columns after
 * narrowed squeezes wide lines, and the recogniser works at the width of each batch's widest line.
 * Readings are returned at each line's own index.
 */
#include "vision/onnx/text_models.hpp"

#include "vision/model_files.hpp"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <numeric>
#include <sstream>
#include <stdexcept>

namespace modaro::vision {

namespace {

// A problem that checkModelFile reports is passed on as it is; a load failure is wrapped by
// modelProblem, with ONNX Runtime's own description inside.
std::variant<OnnxModel, std::string>
loadChecked(OnnxRuntime& runtime, const std::filesystem::path& folder, const std::string& name) {
    if (auto problem = checkModelFile(folder, name)) {
        return *problem;
    }
    const auto file = loadableModelFile(folder, name);
    auto loaded = OnnxModel::load(runtime, file);
    if (auto* error = std::get_if<std::string>(&loaded)) {
        return modelProblem(file, "无法加载（" + *error + "）");
    }
    return loaded;
}

// The models were trained on BGR pictures.
constexpr int bgr[3] = {2, 1, 0};

// Planar BGR of one line picture into a batch tensor `width` wide, (value / 255 - 0.5) /
// 0.5, the rest of the row left at zero (mid grey).
void putLine(const Bitmap& line, int width, float* planes) {
    // Each plane holds lineImageHeight rows of `width` floats, and the caller's buffer must hold
    // three planes. Dividing by 127.5 and subtracting 1 maps 0 to -1 and 255 to 1, so zero-filled
    // padding reads as mid grey.
    const std::size_t plane = static_cast<std::size_t>(lineImageHeight) * width;
    // Columns past `width` are dropped, so callers must narrow the line or size the tensor first.
    const int copied = std::min(line.width, width);
    for (int y = 0; y < std::min(line.height, lineImageHeight); ++y) {
        for (int x = 0; x < copied; ++x) {
            for (int c = 0; c < 3; ++c) {
                planes[c * plane + static_cast<std::size_t>(y) * width + x] =
                    line.at(x, y, bgr[c]) / 127.5f - 1.0f;
            }
        }
    }
}

// A line no wider than `width` is returned as it is. A wider one, say 400 columns, is resized
// whole to width x lineImageHeight rather than cut.
Bitmap narrowed(const Bitmap& line, int width) {
    if (line.width <= width) {
        return line;
    }
    return warp(line, regionTransform(0, 0, line.width, line.height, width, lineImageHeight), width,
                lineImageHeight);
}

} // namespace

OnnxTextModels::OnnxTextModels(OnnxModel detector, OnnxModel angle, OnnxModel recogniser,
                               CharacterList characters)
    : detector_(std::move(detector)), angle_(std::move(angle)), recogniser_(std::move(recogniser)),
      characters_(std::move(characters)) {}

std::variant<OnnxTextModels, std::string> OnnxTextModels::load(OnnxRuntime& runtime) {
    const auto folder = modelsFolder();
    if (auto problem = checkModelFile(folder, textCharacterList)) {
        return *problem;
    }
    std::ifstream listFile(folder / textCharacterList, std::ios::binary);
    std::stringstream listText;
    listText << listFile.rdbuf();
    std::vector<OnnxModel> models;
    for (const auto& name : {textDetectorModel, textAngleModel, textRecogniserModel}) {
        auto model = loadChecked(runtime, folder, name);
        if (auto* problem = std::get_if<std::string>(&model)) {
            return *problem;
        }
        models.push_back(std::get<OnnxModel>(std::move(model)));
    }
    // Indices 0, 1 and 2 follow the loop's order: detector, angle, recogniser.
    return OnnxTextModels(std::move(models[0]), std::move(models[1]), std::move(models[2]),
                          CharacterList::fromFileText(listText.str()));
}

TextProbabilityMap OnnxTextModels::detect(const Bitmap& picture) const {
    const std::size_t plane = static_cast<std::size_t>(picture.width) * picture.height;
    auto input = imageNetPlanar(picture.rgb, picture.width, picture.height, bgr);
    auto outputs = detector_.run(input, {1, 3, picture.height, picture.width});
    TextProbabilityMap map{picture.width, picture.height, {}};
    // An output whose size differs from width x height (307200 values for 640 x 480) is replaced
    // by an all-zero map, so callers get one value per pixel either way.
    if (!outputs.empty() && outputs[0].data.size() == plane) {
        map.values = std::move(outputs[0].data);
    } else {
        map.values.assign(plane, 0.0f);
    }
    return map;
}

std::vector<bool> OnnxTextModels::upsideDown(const std::vector<Bitmap>& lines) const {
    constexpr int width = 192;
    constexpr int batch = 16;
    constexpr float sure = 0.9f;
    std::vector<bool> turned(lines.size(), false);
    for (std::size_t start = 0; start < lines.size(); start += batch) {
        const std::size_t count = std::min<std::size_t>(batch, lines.size() - start);
        const std::size_t item = static_cast<std::size_t>(3) * lineImageHeight * width;
        std::vector<float> input(item * count, 0.0f);
        for (std::size_t i = 0; i < count; ++i) {
            putLine(narrowed(lines[start + i], width), width, &input[i * item]);
        }
        const auto outputs =
            angle_.run(input, {static_cast<std::int64_t>(count), 3, lineImageHeight, width});
        // A batch with too short an output is skipped, and its lines stay not turned.
        if (outputs.empty() || outputs[0].data.size() < count * 2) {
            continue;
        }
        for (std::size_t i = 0; i < count; ++i) {
            const float upright = outputs[0].data[i * 2];
            const float reversed = outputs[0].data[i * 2 + 1];
            // The output holds an upright and a reversed score per line. A line counts as turned
            // only when the reversed score wins and exceeds 0.9: 0.05 against 0.95 turns it, while
            // 0.15 against 0.85 does not.
            turned[start + i] = reversed > upright && reversed > sure;
        }
    }
    return turned;
}

std::vector<TextModels::Reading> OnnxTextModels::read(const std::vector<Bitmap>& lines) const {
    // Short lines (a row number, a two-character name) are read at their own width: padding
    // them to the usual 320 columns cost most of the reading time on rosters, for the same
    // text on the evaluation set.
    constexpr int minimumWidth = 64;
    constexpr std::size_t batch = 6;
    std::vector<Reading> readings(lines.size());
    // Lines of similar width share a batch, so that little of it is padding.
    std::vector<std::size_t> order(lines.size());
    // order lists line indices by width; stable_sort keeps lines of equal width in input order.
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return lines[a].width < lines[b].width; });
    // Fourteen lines run in batches of six, six and two, taken in width order.
    for (std::size_t start = 0; start < order.size(); start += batch) {
        const std::size_t count = std::min(batch, order.size() - start);
        // The tensor width is the batch's widest line, but at least 64 columns, so every line in
        // the batch fits without narrowing.
        int width = minimumWidth;
        for (std::size_t i = 0; i < count; ++i) {
            width = std::max(width, lines[order[start + i]].width);
        }
        // Integer round-up: adding one frame less one pixel before dividing carries any partial
        // frame on to the next whole frame.
        width = (width + recogniserFramePixels - 1) / recogniserFramePixels * recogniserFramePixels;
        const std::size_t item = static_cast<std::size_t>(3) * lineImageHeight * width;
        std::vector<float> input(item * count, 0.0f);
        for (std::size_t i = 0; i < count; ++i) {
            putLine(lines[order[start + i]], width, &input[i * item]);
        }
        auto outputs =
            recogniser_.run(input, {static_cast<std::int64_t>(count), 3, lineImageHeight, width});
        // An output that is not batch x frames x classes leaves the readings of that batch's lines
        // at their defaults.
        if (outputs.empty() || outputs[0].shape.size() != 3) {
            continue;
        }
        const auto frames = static_cast<std::size_t>(outputs[0].shape[1]);
        const auto classes = static_cast<std::size_t>(outputs[0].shape[2]);
        // A class count that differs from the character list's size means the model and the list
        // do not match, which affects every line, so this throws instead of skipping.
        if (classes != characters_.size() || outputs[0].data.size() != count * frames * classes) {
            throw std::runtime_error("文字识别模型的输出与字符表 " + textCharacterList +
                                     " 不符：请运行 " + setupCommand + " 重新安装模型后再试");
        }
        for (std::size_t i = 0; i < count; ++i) {
            // Each line's slice of frames x classes scores goes back to its original index through
            // order.
            auto& reading = readings[order[start + i]];
            const auto* from = &outputs[0].data[i * frames * classes];
            reading.probabilities.assign(from, from + frames * classes);
            reading.frames = static_cast<int>(frames);
        }
    }
    return readings;
}

} // namespace modaro::vision
