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

TesseractLineReader::TesseractLineReader(std::string languages)
    : languages_(std::move(languages)) {}

TesseractLineReader::~TesseractLineReader() {
    if (engine_) {
        engine_->End();
    }
}

tesseract::TessBaseAPI* TesseractLineReader::engine() const {
    if (engine_ || unavailable_) {
        return engine_.get();
    }
    auto engine = std::make_unique<tesseract::TessBaseAPI>();
    // Tesseract's messages would otherwise reach standard error, which carries only a
    // failed run's message.
    std::vector<std::string> names{"debug_file"};
    std::vector<std::string> values{"/dev/null"};
    if (engine->Init(nullptr, languages_.c_str(), tesseract::OEM_LSTM_ONLY, nullptr, 0, &names,
                     &values, false) != 0) {
        unavailable_ = true;
        return nullptr;
    }
    engine->SetPageSegMode(tesseract::PSM_SINGLE_LINE);
    engine_ = std::move(engine);
    return engine_.get();
}

std::optional<SecondReader::Reading> TesseractLineReader::read(const Bitmap& line) const {
    if (line.width == 0 || line.height == 0) {
        return std::nullopt;
    }
    const std::lock_guard lock(mutex_);
    auto* api = engine();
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
