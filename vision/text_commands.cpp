/*
 * Runs the two text commands. Each decodes the photo at textSize, loads the ONNX text models into
 * a local runtime, and recognizes with a Tesseract line reader as the second reader, returning the
 * lines as JSON. Any failure returns a failed outcome with its message before later steps run. The
 * archive-card command also parses its regions first, and recognizes each crop that
 * archiveCardText hands to its callback.
 */
#include "vision/text_commands.hpp"

#include "vision/archive_card_text.hpp"
#include "vision/onnx/text_models.hpp"
#include "vision/tesseract/line_reader.hpp"
#include "vision/text_recognition.hpp"
#include "vision/vips/decode.hpp"

namespace modaro::vision {

namespace {

// Both text commands read at this size (longer side, pixels), so that small print on
// rosters and cards is large enough.
constexpr int textSize = 4200;

} // namespace

RunOutcome rosterTextCommand(const Command& command) {
    auto photo = image(command.photoPath, textSize);
    if (auto* error = std::get_if<PhotoVisionError>(&photo)) {
        return failed(error->message);
    }
    OnnxRuntime runtime;
    auto models = OnnxTextModels::load(runtime);
    if (auto* problem = std::get_if<std::string>(&models)) {
        return failed(*problem);
    }
    const TesseractLineReader secondReader;
    return succeeded(textLinesJson(
        recognize(std::get<Bitmap>(photo), std::get<OnnxTextModels>(models), &secondReader)));
}

RunOutcome archiveCardTextCommand(const Command& command) {
    // Regions are parsed before the photo is decoded, so a malformed region list fails without the
    // cost of decoding.
    auto regions = parseCardRegions(command.regions);
    if (auto* problem = std::get_if<std::string>(&regions)) {
        return failed(*problem);
    }
    auto photo = image(command.photoPath, textSize);
    if (auto* error = std::get_if<PhotoVisionError>(&photo)) {
        return failed(error->message);
    }
    OnnxRuntime runtime;
    auto models = OnnxTextModels::load(runtime);
    if (auto* problem = std::get_if<std::string>(&models)) {
        return failed(*problem);
    }
    const auto& textModels = std::get<OnnxTextModels>(models);
    const TesseractLineReader secondReader;
    const auto lines = archiveCardText(
        std::get<CardRegions>(regions), std::get<Bitmap>(photo),
        [&](const Bitmap& crop) { return recognize(crop, textModels, &secondReader); });
    return succeeded(textLinesJson(lines));
}

} // namespace modaro::vision
