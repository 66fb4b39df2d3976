#include "vision/tesseract/line_reader.hpp"

#include <array>
#include <tesseract/baseapi.h>
#include <vector>

namespace modaro::vision {

namespace {

// Tesseract finds a line's edges better with a margin around the ink: this many pixels of
// the line's own background on every side.
constexpr int margin = 12;

// The mean colour of the line picture's top and bottom rows, which lie between lines.
std::array<std::uint8_t, 3> backgroundColour(const Bitmap& line) {
    std::array<long, 3> sum{};
    long count = 0;
    for (const int y : {0, line.height - 1}) {
        for (int x = 0; x < line.width; ++x) {
            for (int c = 0; c < 3; ++c) {
                sum[c] += line.at(x, y, c);
            }
            ++count;
        }
    }
    std::array<std::uint8_t, 3> colour{255, 255, 255};
    for (int c = 0; c < 3 && count > 0; ++c) {
        colour[c] = static_cast<std::uint8_t>(sum[c] / count);
    }
    return colour;
}

Bitmap withMargin(const Bitmap& line) {
    const auto colour = backgroundColour(line);
    Bitmap framed{line.width + 2 * margin, line.height + 2 * margin, {}};
    framed.rgb.resize(static_cast<std::size_t>(framed.width) * framed.height * 3);
    for (std::size_t i = 0; i < framed.rgb.size(); ++i) {
        framed.rgb[i] = colour[i % 3];
    }
    for (int y = 0; y < line.height; ++y) {
        std::copy_n(
            &line.rgb[static_cast<std::size_t>(y) * line.width * 3], line.width * 3,
            &framed.rgb[(static_cast<std::size_t>(y + margin) * framed.width + margin) * 3]);
    }
    return framed;
}

struct TextDeleter {
    void operator()(char* text) const { delete[] text; }
};

} // namespace

TesseractLineReader::TesseractLineReader() = default;

TesseractLineReader::~TesseractLineReader() {
    for (auto* engine : {&traditional_, &simplified_}) {
        if (engine->api) {
            engine->api->End();
        }
    }
}

tesseract::TessBaseAPI* TesseractLineReader::started(Engine& engine) {
    if (engine.api || engine.unavailable) {
        return engine.api.get();
    }
    auto api = std::make_unique<tesseract::TessBaseAPI>();
    // Tesseract's messages would otherwise reach standard error, which carries only a
    // failed run's message.
    std::vector<std::string> names{"debug_file"};
    std::vector<std::string> values{"/dev/null"};
    if (api->Init(nullptr, engine.language.c_str(), tesseract::OEM_LSTM_ONLY, nullptr, 0, &names,
                  &values, false) != 0) {
        engine.unavailable = true;
        return nullptr;
    }
    api->SetPageSegMode(tesseract::PSM_SINGLE_LINE);
    engine.api = std::move(api);
    return engine.api.get();
}

Script TesseractLineReader::script(const std::string& character) const {
    const std::lock_guard lock(mutex_);
    auto* traditional = started(traditional_);
    auto* simplified = started(simplified_);
    if (traditional == nullptr || simplified == nullptr) {
        return Script::unknown;
    }
    const bool inTraditional = traditional->IsValidCharacter(character.c_str());
    const bool inSimplified = simplified->IsValidCharacter(character.c_str());
    if (inTraditional == inSimplified) {
        return inTraditional ? Script::shared : Script::unknown;
    }
    return inTraditional ? Script::traditional : Script::simplified;
}

std::optional<SecondReader::Reading> TesseractLineReader::read(const Bitmap& line) const {
    if (line.width == 0 || line.height == 0) {
        return std::nullopt;
    }
    const std::lock_guard lock(mutex_);
    auto* api = started(traditional_);
    if (api == nullptr) {
        return std::nullopt;
    }
    const Bitmap framed = withMargin(line);
    api->SetImage(framed.rgb.data(), framed.width, framed.height, 3, framed.width * 3);
    // Line pictures carry no resolution; this one keeps tesseract from guessing (and saying so).
    api->SetSourceResolution(300);
    const std::unique_ptr<char, TextDeleter> text(api->GetUTF8Text());
    if (!text) {
        api->Clear();
        return std::nullopt;
    }
    Reading reading{text.get(), static_cast<float>(api->MeanTextConf()) / 100.0f};
    api->Clear();
    return reading;
}

} // namespace modaro::vision
