#pragma once

#include "vision/bitmap.hpp"

#include <string>
#include <vector>

namespace modaro::vision {

// The recogniser's classes: 0 is the CTC blank, then one class per line of the character
// list file, then the space.
struct CharacterList {
    std::vector<std::string> classes;

    static CharacterList fromFileText(const std::string& text);
    std::size_t size() const { return classes.size(); }
};

// One character as the recogniser emitted it: the frames (columns of the line image,
// `framePixels` wide each) over which it was the best class.
struct DecodedCharacter {
    std::string text;
    int firstFrame = 0;
    int lastFrame = 0;
    float probability = 0;
};

// Greedy CTC decoding of `frames` x `classes` probabilities: the best class per frame,
// repeats merged, blanks dropped.
std::vector<DecodedCharacter> greedyDecode(const std::vector<float>& probabilities, int frames,
                                           const CharacterList& characters);

// Where the line image has ink: per column the count of ink pixels (dark on light or light
// on dark, whichever is rarer, split by Otsu's threshold), and the height of the rows that
// hold ink.
struct InkProfile {
    std::vector<int> columnInk;
    int textHeight = 0;
};
InkProfile inkProfile(const Bitmap& line);

// Whether the character is written without spaces around it (CJK ideographs, kana,
// full-width forms and CJK punctuation).
bool isWideCharacter(const std::string& character);

// How wide an ink-free gap between two characters must be, as a fraction of the text
// height, to count as a space the recogniser left out. The recogniser itself emits most
// spaces between words; gaps this wide are table cells or columns run together in one
// line. Wide (CJK) glyphs have gaps of their own, and narrow glyphs such as "1" and "-"
// stand in cells wider than themselves, so only gaps well beyond those count.
struct SpaceGaps {
    double narrow = 0.6; // between two narrow characters
    double mixed = 0.35; // between a wide and a narrow character
    double wide = 1.0;   // between two wide characters
};

// The line's text: the decoded characters, with a space put back wherever the widest
// ink-free gap between two characters' frames reaches its `SpaceGaps` width.
std::string lineText(const std::vector<DecodedCharacter>& characters, const InkProfile& ink,
                     int framePixels, const SpaceGaps& gaps = {});

// The mean probability of the emitted characters (0 for none).
float lineConfidence(const std::vector<DecodedCharacter>& characters);

} // namespace modaro::vision
