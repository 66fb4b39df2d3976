#pragma once

#include "vision/second_reading.hpp"

#include <memory>
#include <mutex>
#include <string>

namespace tesseract {
class TessBaseAPI;
}

namespace modaro::vision {

// Tesseract's LSTM recogniser reading one line per call with its Traditional Chinese data;
// its Simplified Chinese data serves only to tell the scripts apart. Each engine starts at
// the first call that needs it, so runs without Chinese text never load their data; when
// the data is missing nothing is read and every character counts as unknown, so the first
// reading stands.
class TesseractLineReader final : public SecondReader {
public:
    TesseractLineReader();
    ~TesseractLineReader() override;
    TesseractLineReader(const TesseractLineReader&) = delete;
    TesseractLineReader& operator=(const TesseractLineReader&) = delete;

    std::optional<Reading> read(const Bitmap& line, ReadingSize size) const override;
    Script script(const std::string& character) const override;
    std::vector<Bitmap> glyphs(const std::string& character) const override;

private:
    struct Engine {
        std::string language;
        std::unique_ptr<tesseract::TessBaseAPI> api;
        bool unavailable = false;
    };
    static tesseract::TessBaseAPI* started(Engine& engine);
    enum class Threshold { global, local };
    static std::optional<Reading> readLine(tesseract::TessBaseAPI& api, const Bitmap& line);
    static std::optional<Reading> readFramed(tesseract::TessBaseAPI& api, const Bitmap& framed,
                                             Threshold threshold);

    mutable std::mutex mutex_;
    mutable Engine traditional_{"chi_tra", nullptr, false};
    mutable Engine simplified_{"chi_sim", nullptr, false};
};

} // namespace modaro::vision
