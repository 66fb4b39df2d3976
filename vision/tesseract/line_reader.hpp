#pragma once

#include "vision/second_reading.hpp"

#include <memory>
#include <mutex>
#include <string>

namespace tesseract {
class TessBaseAPI;
}

namespace modaro::vision {

// Tesseract's LSTM recogniser reading one line per call. The engine starts at the first
// line that needs it, so runs without such a line never load its data; when the language
// data is missing it reads nothing and the first reading stands.
class TesseractLineReader final : public SecondReader {
public:
    explicit TesseractLineReader(std::string languages = "chi_tra");
    ~TesseractLineReader() override;
    TesseractLineReader(const TesseractLineReader&) = delete;
    TesseractLineReader& operator=(const TesseractLineReader&) = delete;

    std::optional<Reading> read(const Bitmap& line) const override;

private:
    tesseract::TessBaseAPI* engine() const;

    std::string languages_;
    mutable std::mutex mutex_;
    mutable std::unique_ptr<tesseract::TessBaseAPI> engine_;
    mutable bool unavailable_ = false;
};

} // namespace modaro::vision
