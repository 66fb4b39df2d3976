#include "vision/tesseract/line_reader.hpp"

#include "vision/pango/glyphs.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <omp.h>
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>
#include <vector>

namespace modaro::vision {

namespace {

// Tesseract finds a line's edges better with a margin around the ink: this many pixels of
// the line's own background on every side.
constexpr int margin = 12;

// The local threshold's window, in inches at the 300 dots per inch a line picture is given:
// 24 pixels, half the line's height (tesseract's own third of an inch, 100 pixels, takes in
// the whole line and loses it again).
constexpr const char* localWindowInches = "0.08";

// A reading less sure than this is tried again with the other threshold.
constexpr float poorReading = 0.5f;

// The smaller size of a line picture (`ReadingSize::smaller`).
constexpr double smallerScale = 0.8;

// Tesseract's LSTM spreads each step's four gates over OpenMP threads. On a line picture that
// costs far more in waking and spinning threads than it saves: on two cores a roster's line
// read in 2.7 times the time, with the same text. So its parallel regions run on the calling
// thread alone, which leaves the other core to the rest of the work (and to a reader on
// another thread). The setting belongs to the calling thread and is put back after.
class OneOpenMpThread {
public:
    OneOpenMpThread() : levels_(omp_get_max_active_levels()) { omp_set_max_active_levels(0); }
    ~OneOpenMpThread() { omp_set_max_active_levels(levels_); }
    OneOpenMpThread(const OneOpenMpThread&) = delete;
    OneOpenMpThread& operator=(const OneOpenMpThread&) = delete;

private:
    int levels_;
};

void keepSurer(std::optional<SecondReader::Reading>& kept,
               std::optional<SecondReader::Reading> other) {
    if (other && (!kept || other->confidence > kept->confidence)) {
        kept = std::move(other);
    }
}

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

// Each recognised character's own confidence (0 to 1) and the other characters weighed for
// it, in reading order.
void addCharacters(tesseract::TessBaseAPI& api, SecondReader::Reading& reading) {
    const std::unique_ptr<tesseract::ResultIterator> it(api.GetIterator());
    if (!it) {
        return;
    }
    do {
        const std::unique_ptr<char, TextDeleter> symbol(it->GetUTF8Text(tesseract::RIL_SYMBOL));
        if (!symbol) {
            continue;
        }
        std::vector<std::string> others;
        tesseract::ChoiceIterator choice(*it);
        do {
            const char* text = choice.GetUTF8Text();
            if (text != nullptr && std::string(text) != symbol.get()) {
                others.emplace_back(text);
            }
        } while (choice.Next());
        // A symbol is one character of the text, even where it takes several code points.
        const auto points = codePoints(symbol.get());
        for (std::size_t i = 0; i < points.size(); ++i) {
            reading.characterConfidences.push_back(it->Confidence(tesseract::RIL_SYMBOL) / 100.0f);
            reading.alternatives.push_back(others);
        }
    } while (it->Next(tesseract::RIL_SYMBOL));
}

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
    // Keeps the characters the recogniser weighed beside each one it chose, for names.
    api->SetVariable("lstm_choice_mode", "2");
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

std::vector<Bitmap> TesseractLineReader::glyphs(const std::string& character) const {
    return renderedGlyphs(character);
}

std::optional<SecondReader::Reading> TesseractLineReader::read(const Bitmap& line,
                                                               ReadingSize size) const {
    if (line.width == 0 || line.height == 0) {
        return std::nullopt;
    }
    const std::lock_guard lock(mutex_);
    auto* api = started(traditional_);
    if (api == nullptr) {
        return std::nullopt;
    }
    const OneOpenMpThread oneThread;
    if (size == ReadingSize::whole) {
        return readLine(*api, line);
    }
    const int width = std::max(1, static_cast<int>(std::lround(line.width * smallerScale)));
    const int height = std::max(1, static_cast<int>(std::lround(line.height * smallerScale)));
    return readLine(*api, warp(line, regionTransform(0, 0, line.width, line.height, width, height),
                               width, height));
}

std::optional<SecondReader::Reading> TesseractLineReader::readLine(tesseract::TessBaseAPI& api,
                                                                   const Bitmap& line) {
    const Bitmap framed = withMargin(line);
    // Tesseract's global (Otsu) threshold loses some soft, grey line pictures entirely (a
    // blurred name reads as nothing); its local (Sauvola) threshold reads those, so a line
    // read poorly is read once more with it and the surer reading kept.
    auto reading = readFramed(api, framed, Threshold::global);
    if (!reading || reading->confidence < poorReading) {
        keepSurer(reading, readFramed(api, framed, Threshold::local));
    }
    return reading;
}

std::optional<SecondReader::Reading> TesseractLineReader::readFramed(tesseract::TessBaseAPI& api,
                                                                     const Bitmap& framed,
                                                                     Threshold threshold) {
    api.SetVariable("thresholding_method", threshold == Threshold::global ? "0" : "2");
    api.SetVariable("thresholding_window_size", localWindowInches);
    api.SetImage(framed.rgb.data(), framed.width, framed.height, 3, framed.width * 3);
    // Line pictures carry no resolution; this one keeps tesseract from guessing (and saying so).
    api.SetSourceResolution(300);
    std::optional<Reading> reading;
    if (api.Recognize(nullptr) == 0) {
        const std::unique_ptr<char, TextDeleter> text(api.GetUTF8Text());
        if (text) {
            reading = Reading{text.get(), static_cast<float>(api.MeanTextConf()) / 100.0f, {}, {}};
            addCharacters(api, *reading);
        }
    }
    api.Clear();
    return reading;
}

} // namespace modaro::vision
