#pragma once

#include "vision/bitmap.hpp"
#include "vision/geometry.hpp"
#include "vision/second_reading.hpp"
#include "vision/text_detection.hpp"
#include "vision/text_reading.hpp"

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace modaro::vision {

// One recognised line: its text, the recogniser's confidence (0 to 1) and its box,
// top-left normalized to the image it was read in.
struct TextLine {
    std::string text;
    float confidence = 0;
    Box box{};
};

// The records as the commands print them: "text", "confidence", "box".
nlohmann::json textLinesJson(const std::vector<TextLine>& lines);

// Maps lines read in a crop into the whole photo; `region` is the crop's box there.
std::vector<TextLine> localize(std::vector<TextLine> lines, const Box& region);

// The models behind text recognition. Each takes pictures prepared by `recognize`.
class TextModels {
public:
    virtual ~TextModels() = default;
    // The text probability map of a picture whose sides are multiples of 32.
    virtual TextProbabilityMap detect(const Bitmap& picture) const = 0;
    // Per line picture (48 pixels high): whether it shows its text upside down.
    virtual std::vector<bool> upsideDown(const std::vector<Bitmap>& lines) const = 0;
    // Per line picture (48 pixels high): frames x classes probabilities, frame count.
    struct Reading {
        std::vector<float> probabilities;
        int frames = 0;
    };
    virtual std::vector<Reading> read(const std::vector<Bitmap>& lines) const = 0;
    virtual const CharacterList& characters() const = 0;
};

struct RecognitionSettings {
    // The detector sees the photo shrunk to at most this many pixels on its longer side.
    int detectionSide = 1280;
    // Lines lower than this fraction of the image height are not reported.
    double minimumTextHeight = 0.009;
    // Readings less sure than this are not text (detector noise such as patterns)...
    float minimumConfidence = 0.5f;
    // ...unless, at least this sure, with Chinese in them on a page of Traditional text, the
    // second reader reads them surely: the first recogniser lacks many Traditional
    // characters and can be this unsure of a whole name (鄧詩涵 read as 邺 0.24, 詩 0.43).
    float doubtfulConfidence = 0.25f;
    // Line pictures wider than this are read in pieces (a multiple of the frame width).
    int longestPiece = 640;
    // Where a space the recogniser left out is put back.
    SpaceRules spaces;
    // Which lines are read again by a second recogniser, and which reading is kept.
    UnreadInkRules unreadInk;
    SecondReadingRules secondReading;
};

inline constexpr int lineImageHeight = 48;
// Columns of the line picture per recogniser frame.
inline constexpr int recogniserFramePixels = 8;

// The detector's picture size for a photo: the longer side at most `limit`, both sides
// rounded to multiples of 32.
std::pair<int, int> detectionPictureSize(int width, int height, int limit);

// The upright picture of one line, `lineImageHeight` pixels high, its width keeping the
// line's proportions. Lines much taller than wide (vertical text) are turned to read
// left to right.
Bitmap linePicture(const Bitmap& photo, const TextQuad& quad);

// Where a line picture is cut into pieces no wider than `longest` (a multiple of the frame
// width): at the emptiest frame boundary of each piece's last half. Start and width of
// each piece.
std::vector<std::pair<int, int>> linePieces(const InkProfile& ink, int longest);

// Which line pictures are turned halfway before reading, from the angle classifier's
// verdicts. A picture narrower than `shortLine` line heights (a row number, a two-character
// name) shows too little text for the classifier: a lone 6 and 9, or 8, look alike either
// way up. Such a line follows the page's longer lines, turned only where most of them are;
// it keeps its own verdict where the page has no longer line.
std::vector<bool> linesToTurn(const std::vector<bool>& upsideDown, const std::vector<int>& widths,
                              double shortLine = 2.0);

// Every text line of the photo, in reading order. Lines with ink the recogniser emitted
// nothing for report it in their confidence; with a `second` reader, such lines and lines
// with unsure wide characters are read again, and the rules of `second_reading` choose.
std::vector<TextLine> recognize(const Bitmap& photo, const TextModels& models,
                                const SecondReader* second = nullptr,
                                const RecognitionSettings& settings = {});

} // namespace modaro::vision
