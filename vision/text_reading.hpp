#pragma once

#include "vision/bitmap.hpp"

#include <array>
#include <string>
#include <unordered_set>
#include <vector>

namespace modaro::vision {

// The recogniser's classes: 0 is the CTC blank, then one class per line of the character
// list file, then the space.
struct CharacterList {
    std::vector<std::string> classes;
    std::unordered_set<std::string> names;

    static CharacterList fromFileText(const std::string& text);
    std::size_t size() const { return classes.size(); }
    // Whether the recogniser can emit this character at all.
    bool holds(const std::string& character) const { return names.contains(character); }
};

// One character as the recogniser emitted it: the frames (columns of the line image,
// `framePixels` wide each) over which it was the best class, and the other characters it
// weighed there (at least `weighedProbability` at one of those frames; the blank and the
// space aside), likeliest first.
struct DecodedCharacter {
    std::string text;
    int firstFrame = 0;
    int lastFrame = 0;
    float probability = 0;
    std::vector<std::string> weighed;
};
inline constexpr float weighedProbability = 0.01f;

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

// How soft the line's strokes are: the pixels between ink and ground (more than a quarter
// of the way from either level to the other) per crossing of the ink's edge between
// neighbouring pixels. Crisp text has about one such grey pixel per crossing or fewer;
// strokes out of focus have several.
double strokeBlur(const Bitmap& line);

// Whether the character is written without spaces around it (CJK ideographs, kana,
// full-width forms and CJK punctuation).
bool isWideCharacter(const std::string& character);

// When a space the recogniser did not emit is put back between two characters. Gaps are
// the widest ink-free run of columns between the two characters, as a fraction of the
// text height; the space score is the recogniser's highest space probability over the
// frames between them (it stays near 0 inside words even where it loses a space between
// them, mostly in lines that also hold Chinese). Wide (CJK) glyphs have gaps of their own
// and narrow ones such as "1" and "-" stand in cells wider than themselves, so gaps alone
// count only when well beyond those.
struct SpaceRules {
    float likelySpace = 0.1f;     // a space whatever the gap
    float possibleSpace = 0.005f; // a space when the gap is at least `possibleGap` too
    double possibleGap = 0.22;
    double narrowGap = 0.6; // between two narrow characters
    double mixedGap = 0.25; // between a wide and a narrow character
    double wideGap = 1.0;   // between two wide characters (cells run together)
};

// The line's text: the decoded characters, with the spaces of `SpaceRules` put back.
// `spaceScores` holds the space probability of each frame.
std::string lineText(const std::vector<DecodedCharacter>& characters, const InkProfile& ink,
                     int framePixels, const std::vector<float>& spaceScores,
                     const SpaceRules& rules = {});

// The space class's probability in every frame.
std::vector<float> spaceScores(const std::vector<float>& probabilities, int frames,
                               const CharacterList& characters);

// The mean probability of the emitted characters (0 for none).
float lineConfidence(const std::vector<DecodedCharacter>& characters);

// How many characters' worth of ink the recogniser emitted nothing for. CTC gives a
// character it cannot name (one missing from its dictionary) to the blank, so its ink
// lies beyond the cells of the characters emitted around it: a wide character's cell
// reaches `wideCell` of the text height either side of its frames' middle, a narrow one's
// `narrowCell`. Ink left over, with gaps narrower than `joinedGap` closed, counts as one
// character per text height once it is at least `leftOver` of the height wide.
struct UnreadInkRules {
    double wideCell = 0.62;
    double narrowCell = 0.45;
    double joinedGap = 0.3;
    double leftOver = 0.5;
};
int unreadCharacters(const std::vector<DecodedCharacter>& characters, const InkProfile& ink,
                     int framePixels, const UnreadInkRules& rules = {});

// The line's confidence with unread ink counted: the mean probability of the characters
// emitted, scaled by the share of the line's characters they are.
float confidenceWithUnread(const std::vector<DecodedCharacter>& characters, int unread);

// Otsu's threshold of a grey-level histogram over `total` pixels: the level at or below
// which the darker class lies.
int otsuThreshold(const std::array<long, 256>& histogram, long total);

} // namespace modaro::vision
