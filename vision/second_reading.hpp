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

// The size a line picture is read at. Tesseract's Chinese data reads characters about 20 to
// 28 pixels high best; a line picture holds them at 30 to 36, where it misreads or drops
// some (a surname read as nothing, 合唱團 as 合唱轉) that it reads at four fifths of the size.
enum class ReadingSize { whole, smaller };

class SecondReader {
public:
    struct Reading {
        std::string text;
        float confidence = 0; // 0 to 1
        // Each character's own confidence (0 to 1), one per character of `text` that is not
        // white space, in order; empty when the reader gives none.
        std::vector<float> characterConfidences;
        // The other characters the reader weighed for each character of `text` that is not
        // white space, likeliest first, in order; empty when the reader gives none.
        std::vector<std::vector<std::string>> alternatives;
    };
    virtual ~SecondReader() = default;
    virtual std::optional<Reading> read(const Bitmap& line, ReadingSize size) const = 0;
    // Whether the character is written in Traditional or Simplified Chinese only.
    virtual Script script(const std::string& character) const = 0;
    // The character drawn in each installed face that holds it, black on white: what its
    // ink looks like, to tell look-alike surnames apart. None where it cannot be drawn.
    virtual std::vector<Bitmap> glyphs(const std::string& /*character*/) const { return {}; }
};

// How many wide characters of a text are written in one script only.
struct ScriptCount {
    int traditional = 0;
    int simplified = 0;
};
ScriptCount scriptCount(const std::string& text,
                        const std::function<Script(const std::string&)>& scriptOf);

// Whether a line is Traditional Chinese, and how surely.
enum class LineScript {
    other,
    // A line of a page leaning Traditional that holds at most `mixedSimplified`
    // Simplified-only characters: its Simplified forms the first was sure of stay.
    leaningTraditional,
    // Simplified forms in it are misreadings.
    traditional,
};
// A line is Traditional by its own characters when it holds more than half as many
// Traditional-only as Simplified-only ones (the first recogniser reads a Traditional
// character its dictionary lacks as the Simplified form when it can, 吳 as 吴); any line of
// a page holding more than one and a half times as many Traditional-only as Simplified-only
// characters is Traditional too. A page of both scripts (a roster of Simplified and
// Traditional rows) holds about as many of each: there, a line without Traditional-only
// characters leans Traditional at most.
LineScript lineScript(const ScriptCount& line, const ScriptCount& page, int mixedSimplified = 1);

// The first recogniser's reading of one line, as the second-reading rules see it.
struct FirstReading {
    std::vector<DecodedCharacter> characters;
    std::string text;
    int unread = 0; // characters' worth of ink nothing was emitted for
    // Whether the line is Traditional Chinese, so that Simplified forms in it are misreadings.
    LineScript script = LineScript::other;
    // Whether the page, judged without this line's second reading, holds Traditional-only
    // characters: a row of it may be Traditional though the first read it in Simplified forms.
    bool pageHoldsTraditional = false;
};

struct SecondReadingRules {
    // A wide (CJK) character emitted with less than this probability may be a look-alike of
    // one the first recogniser cannot name.
    float unsureWide = 0.9f;
    // A second reading less sure than this is not taken. Tesseract's line confidence is
    // about 0.55 to 0.9 on correct readings of names in Traditional rosters.
    float minimumConfidence = 0.5f;
    // A character of the second reading this sure of itself fills unread ink, and stands
    // in a (leaning) Traditional line, even from a line read with less than
    // `minimumConfidence` (but at least `minimumForUnread`); and it replaces a wide
    // character of a Traditional line the first was unsure of.
    float sureCharacter = 0.95f;
    float minimumForUnread = 0.25f;
    // A second reading at least this sure is not read again at the smaller size.
    float wellRead = 0.9f;
    // A Traditional line whose strokes are this soft (`strokeBlur`: crisp text about 0.4 to
    // 0.8, a photographed page slightly out of focus 0.8 to 2) is read sharpened by an
    // unsharp mask of this radius and strength (line picture pixels).
    double blurredStrokes = 0.8;
    double sharpenSigma = 1.0;
    double sharpenAmount = 1.0;
};

// Whether a line is read again: it has unread ink, a wide character the first recogniser
// was unsure of or 隧 (its sure reading of 隊), or it is a (leaning) Traditional line
// holding a wide character.
bool wantsSecondReading(const FirstReading& first, const SecondReadingRules& rules = {});

// Whether the second reader reads a line sharpened: a (leaning) Traditional line whose
// strokes are blurred (`blur` from `strokeBlur`). Tesseract splits ink from ground itself,
// and on soft strokes it merges or breaks them (華 as 革, 貞 as 頁); sharpened, it reads most
// such names right. Lines of other scripts stay as they are: there the first recogniser's
// reading mostly stands, and a sharper second reading only tempts the combination with
// confident look-alikes (连 as 連).
bool readsSharpened(LineScript script, double blur, const SecondReadingRules& rules = {});

// The line as both readings give it: the two texts aligned character by character (fewest
// edits), the first reading's characters kept except where the first could not have read
// the line. From a sure enough second reading come wide (CJK) characters the first
// recogniser's dictionary lacks, in place of what the first read there, and, while the
// first left ink unread, wide characters the first did not read at all (one per unread
// character); in a Traditional line, in place of a Simplified-only character the first
// read, the second's different character of the Traditional dictionary. `taken` counts the
// characters that came from the second reading, `stillUnread` the unread ink nothing filled.
// `firstCharacter` holds, for each character of `text`, the index of the first reading's
// character it stands on (taken or kept), or -1 where the first read nothing there.
struct CombinedReading {
    std::string text;
    int taken = 0;
    int stillUnread = 0;
    std::vector<int> firstCharacter;
};
CombinedReading combineReadings(const FirstReading& first, const SecondReader::Reading& second,
                                const std::function<bool(const std::string&)>& inFirstDictionary,
                                const SecondReadingRules& rules = {},
                                const std::function<Script(const std::string&)>& scriptOf = {});

// Whether a line read again is read once more at the smaller size: only where that can
// change what is kept, since it costs as much as the reading itself. That is where the
// second reading is below `wellRead` and the combined reading still leaves ink unread, the
// second reading holds fewer wide characters than the first read and left unread (it
// dropped one, often a surname), or the combined reading and the second disagree on a
// wide character (a look-alike, or a Traditional form not taken from an unsure reading).
bool wantsSmallerReading(const FirstReading& first, const SecondReader::Reading& second,
                         const CombinedReading& combined, const SecondReadingRules& rules = {});

// Whether a character is a common Chinese surname, in its Traditional or Simplified form.
bool isCommonSurname(const std::string& character);
// Every common surname, each character once.
std::vector<std::string> commonSurnames();

// The character a name starts with, of those the second reader weighed there: a reader that
// cannot tell a surname from a look-alike of it (蔣 from 將) often weighs the surname second.
// The first of `alternatives` on the surname roster, where the chosen character is not on it
// and the first recogniser did not read a surname there (`firstRead`, empty where it read
// nothing); the chosen character otherwise.
std::string nameInitial(const std::string& chosen, const std::vector<std::string>& alternatives,
                        const std::string& firstRead);

// For each character of the first reading's text, the index of its character in
// `first.characters` (-1 for the spaces put back).
std::vector<int> characterIndices(const std::vector<std::string>& points,
                                  const FirstReading& first);

// Whether the character at `index` starts a name: the first of a run of two to four wide
// characters.
bool startsName(const std::vector<std::string>& points, std::size_t index);

// The characters of a text (UTF-8), one string each.
std::vector<std::string> codePoints(const std::string& text);

// A second recogniser's text as the first writes it: spaces between two wide characters
// dropped (Chinese is written without them), runs of white space as one space, no space at
// either end.
std::string withoutSpacesBetweenWide(const std::string& text);

} // namespace modaro::vision
