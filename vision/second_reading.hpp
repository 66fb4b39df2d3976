#pragma once

#include "vision/bitmap.hpp"
#include "vision/text_reading.hpp"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace modaro::vision {

// A second recogniser, with a dictionary of its own, for lines the first may have misread
// (Traditional characters the first recogniser's dictionary lacks, which it gives to the
// blank or to a look-alike). Reads one upright line picture; nothing when it cannot.
// Which script a CJK character belongs to, by the second reader's dictionaries.
enum class Script { shared, traditional, simplified, unknown };

class SecondReader {
public:
    struct Reading {
        std::string text;
        float confidence = 0; // 0 to 1
    };
    virtual ~SecondReader() = default;
    virtual std::optional<Reading> read(const Bitmap& line) const = 0;
    // Whether the character is written in Traditional or Simplified Chinese only.
    virtual Script script(const std::string& character) const = 0;
};

// How many wide characters of a text are written in one script only.
struct ScriptCount {
    int traditional = 0;
    int simplified = 0;
};
ScriptCount scriptCount(const std::string& text,
                        const std::function<Script(const std::string&)>& scriptOf);

// Whether a line is Traditional Chinese. The first recogniser reads a Traditional character
// its dictionary lacks as the Simplified form when it can (吳 as 吴), so a line of a
// Traditional page counts as Traditional unless it holds more than `mixedSimplified`
// Simplified-only characters (a Simplified row of a mixed roster); alone, a line is
// Traditional when it holds more than half as many Traditional-only as Simplified-only
// characters. Pages are weighed the same way.
bool readsAsTraditional(const ScriptCount& line, const ScriptCount& page, int mixedSimplified = 1);

// The first recogniser's reading of one line, as the second-reading rules see it.
struct FirstReading {
    std::vector<DecodedCharacter> characters;
    std::string text;
    int unread = 0; // characters' worth of ink nothing was emitted for
    // Whether the line is Traditional Chinese, so that Simplified forms in it are misreadings.
    bool traditional = false;
};

struct SecondReadingRules {
    // A wide (CJK) character emitted with less than this probability may be a look-alike of
    // one the first recogniser cannot name.
    float unsureWide = 0.9f;
    // A second reading less sure than this is not taken. Tesseract's line confidence is
    // about 0.55 to 0.9 on correct readings of names in Traditional rosters.
    float minimumConfidence = 0.5f;
};

// Whether a line is read again: it has unread ink, a wide character the first recogniser
// was unsure of, or, in a Traditional line, a Simplified-only character.
bool wantsSecondReading(const FirstReading& first, const SecondReadingRules& rules = {},
                        const std::function<Script(const std::string&)>& scriptOf = {});

// The line as both readings give it: the two texts aligned character by character (fewest
// edits), the first reading's characters kept except where the first could not have read
// the line. From a sure enough second reading come wide (CJK) characters the first
// recogniser's dictionary lacks, in place of what the first read there, and, while the
// first left ink unread, wide characters the first did not read at all (one per unread
// character); in a Traditional line, in place of a Simplified-only character the first
// read, the second's different character of the Traditional dictionary. `taken` counts the
// characters that came from the second reading, `stillUnread` the unread ink nothing filled.
struct CombinedReading {
    std::string text;
    int taken = 0;
    int stillUnread = 0;
};
CombinedReading combineReadings(const FirstReading& first, const SecondReader::Reading& second,
                                const std::function<bool(const std::string&)>& inFirstDictionary,
                                const SecondReadingRules& rules = {},
                                const std::function<Script(const std::string&)>& scriptOf = {});

// The characters of a text (UTF-8), one string each.
std::vector<std::string> codePoints(const std::string& text);

// A second recogniser's text as the first writes it: spaces between two wide characters
// dropped (Chinese is written without them), runs of white space as one space, no space at
// either end.
std::string withoutSpacesBetweenWide(const std::string& text);

} // namespace modaro::vision
