#pragma once

#include "vision/second_reading.hpp"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace tesseract {
class TessBaseAPI;
}

namespace modaro::vision {

// Tesseract's LSTM recogniser reading one line per call with its Traditional Chinese data;
// its Simplified Chinese data serves only to tell the scripts apart. Each engine starts at
// the first call that needs it, so runs without Chinese text never load their data; when
// the data is missing nothing is read and every character counts as unknown, so the first
// reading stands. Up to `readers` lines are read at once, on the callers' threads, each by
// an engine of its own (its own copy of the data), started when a read first finds the
// others busy.
class TesseractLineReader final : public SecondReader {
public:
    explicit TesseractLineReader(int readers = readersForCores());
    ~TesseractLineReader() override;
    TesseractLineReader(const TesseractLineReader&) = delete;
    TesseractLineReader& operator=(const TesseractLineReader&) = delete;

    std::optional<Reading> read(const Bitmap& line, ReadingSize size) const override;
    Script script(const std::string& character) const override;
    std::vector<Bitmap> glyphs(const std::string& character) const override;
    int linesAtOnce() const override { return static_cast<int>(traditional_.size()); }

    // One engine per core, at most four: each costs about a fifth of a second to start.
    static int readersForCores();

private:
    struct Engine {
        std::string language;
        std::unique_ptr<tesseract::TessBaseAPI> api;
        bool unavailable = false;
        bool busy = false;
    };
    // A Traditional engine lent to one caller until it goes out of scope.
    class Lent;
    static tesseract::TessBaseAPI* started(Engine& engine);
    enum class Threshold { global, local };
    static std::optional<Reading> readLine(tesseract::TessBaseAPI& api, const Bitmap& line);
    static std::optional<Reading> readFramed(tesseract::TessBaseAPI& api, const Bitmap& framed,
                                             Threshold threshold);

    // Guards which engines are busy; an engine lent out is its borrower's alone.
    mutable std::mutex mutex_;
    mutable std::condition_variable returned_;
    mutable std::vector<Engine> traditional_;
    mutable std::mutex simplifiedMutex_;
    mutable Engine simplified_{"chi_sim", nullptr, false, false};
};

} // namespace modaro::vision
