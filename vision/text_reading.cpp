/*
 * Turns the recognizer's per-frame class probabilities into line text and quality measures.
 * greedyDecode collapses each frame's best class into characters, recording their frame spans and
 * close rivals; class 0 is the CTC blank and the last class is the space. A line crop is reduced
 * to grey levels with an Otsu threshold, giving ink per column and the text height. lineText
 * combines that profile, the space scores and the pixel width of a frame to insert spaces.
 * unreadCharacters counts inked stretches no character accounts for, and confidenceWithUnread
 * lowers the mean probability by that count.
 */
#include "vision/text_reading.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <sstream>

namespace modaro::vision {

// Class order is blank at index 0, then one class per file line with carriage returns removed,
// then a space last. An empty line still takes a class. names gets every class except the blank.
CharacterList CharacterList::fromFileText(const std::string& text) {
    CharacterList list;
    list.classes.emplace_back(); // CTC blank
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        list.classes.push_back(line);
    }
    list.classes.emplace_back(" ");
    list.names.insert(list.classes.begin() + 1, list.classes.end());
    return list;
}

namespace {

// The other characters given at least `weighedProbability` at one of a decoded character's
// frames, likeliest first.
std::vector<std::string> weighedAt(const std::vector<float>& probabilities, std::size_t classes,
                                   const DecodedCharacter& character,
                                   const CharacterList& characters) {
    // The last class is the space, so k covers only the classes between blank and space. Classes
    // whose text equals the decoded character are skipped, and each rival keeps its highest
    // probability across the frames.
    const std::size_t space = classes - 1;
    std::vector<std::pair<float, std::size_t>> found;
    for (int frame = character.firstFrame; frame <= character.lastFrame; ++frame) {
        const float* row = &probabilities[static_cast<std::size_t>(frame) * classes];
        for (std::size_t k = 1; k < space; ++k) {
            if (row[k] < weighedProbability || characters.classes[k] == character.text) {
                continue;
            }
            const auto known = std::find_if(found.begin(), found.end(),
                                            [&](const auto& f) { return f.second == k; });
            if (known == found.end()) {
                found.emplace_back(row[k], k);
            } else {
                known->first = std::max(known->first, row[k]);
            }
        }
    }
    std::sort(found.begin(), found.end(),
              [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<std::string> weighed;
    for (const auto& f : found) {
        weighed.push_back(characters.classes[f.second]);
    }
    return weighed;
}

} // namespace

std::vector<DecodedCharacter> greedyDecode(const std::vector<float>& probabilities, int frames,
                                           const CharacterList& characters) {
    std::vector<DecodedCharacter> decoded;
    const std::size_t classes = characters.size();
    // No frames, no classes, or fewer probabilities than frames × classes yields no characters.
    if (frames <= 0 || classes == 0 || probabilities.size() < frames * classes) {
        return decoded;
    }
    // Greedy CTC: a best class equal to the previous frame's extends the last character. A blank
    // resets previous, so the same letter on both sides of a blank becomes two characters.
    // Example: best classes 5,5,0,5 give characters spanning frames 0–1 and 3.
    std::size_t previous = 0;
    for (int frame = 0; frame < frames; ++frame) {
        const float* row = &probabilities[frame * classes];
        const std::size_t best =
            static_cast<std::size_t>(std::max_element(row, row + classes) - row);
        if (best != 0 && best == previous && !decoded.empty()) {
            decoded.back().lastFrame = frame;
        } else if (best != 0) {
            // The stored probability is the first frame's; extending frames leave it unchanged.
            decoded.push_back({characters.classes[best], frame, frame, row[best], {}});
        }
        previous = best;
    }
    for (auto& character : decoded) {
        character.weighed = weighedAt(probabilities, classes, character, characters);
    }
    return decoded;
}

// Otsu: picks the t that maximises below × above × (meanBelow − meanAbove)², with pixels at or
// below t in the lower class. Splits with an empty side are skipped, so a one-level histogram
// returns 127.
int otsuThreshold(const std::array<long, 256>& histogram, long total) {
    double sumAll = 0;
    for (int i = 0; i < 256; ++i) {
        sumAll += static_cast<double>(i) * histogram[i];
    }
    double sumBelow = 0, bestSpread = -1;
    long below = 0;
    int best = 127;
    for (int t = 0; t < 256; ++t) {
        below += histogram[t];
        sumBelow += static_cast<double>(t) * histogram[t];
        const long above = total - below;
        if (below == 0 || above == 0) {
            continue;
        }
        const double meanBelow = sumBelow / below;
        const double meanAbove = (sumAll - sumBelow) / above;
        const double spread =
            static_cast<double>(below) * above * (meanBelow - meanAbove) * (meanBelow - meanAbove);
        if (spread > bestSpread) {
            bestSpread = spread;
            best = t;
        }
    }
    return best;
}

namespace {

// Decodes the first UTF-8 sequence from its lead byte without checking continuation bytes; empty
// or too-short text gives 0. Example: bytes C3 A9 give (0x03 << 6) | 0x29 = 0xE9.
char32_t firstCodePoint(const std::string& text) {
    if (text.empty()) {
        return 0;
    }
    const auto byte = [&](std::size_t i) {
        return static_cast<unsigned char>(text[i]);
    };
    const unsigned char lead = byte(0);
    if (lead < 0x80) {
        return lead;
    }
    const int length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    if (text.size() < static_cast<std::size_t>(length)) {
        return 0;
    }
    char32_t code = lead & (0xFF >> (length + 1));
    for (int i = 1; i < length; ++i) {
        code = (code << 6) | (byte(i) & 0x3F);
    }
    return code;
}

// A picture's grey levels (Rec. 601 luma), their histogram and Otsu's threshold of it.
struct GreyLevels {
    std::vector<std::uint8_t> grey;
    std::array<long, 256> histogram{};
    int threshold = 0;
};

GreyLevels greyLevels(const Bitmap& picture) {
    GreyLevels levels;
    const long total = static_cast<long>(picture.width) * picture.height;
    levels.grey.resize(static_cast<std::size_t>(total));
    for (long i = 0; i < total; ++i) {
        // Integer Rec. 601 weights: at most 255 * 1000 / 1000 = 255, so the histogram index stays
        // in range.
        const int value = (299 * picture.rgb[i * 3] + 587 * picture.rgb[i * 3 + 1] +
                           114 * picture.rgb[i * 3 + 2]) /
                          1000;
        levels.grey[i] = static_cast<std::uint8_t>(value);
        ++levels.histogram[value];
    }
    levels.threshold = otsuThreshold(levels.histogram, total);
    return levels;
}

} // namespace

InkProfile inkProfile(const Bitmap& line) {
    InkProfile profile;
    profile.columnInk.assign(line.width, 0);
    const long total = static_cast<long>(line.width) * line.height;
    if (total == 0) {
        return profile;
    }
    // Ink is whichever side of the threshold holds at most half the pixels, so light text on a
    // dark ground also counts. Example: 300 of 1000 pixels at or below the threshold means dark
    // ink.
    const auto [grey, histogram, threshold] = greyLevels(line);
    long dark = 0;
    for (int i = 0; i <= threshold; ++i) {
        dark += histogram[i];
    }
    const bool darkInk = dark * 2 <= total;
    std::vector<int> rowInk(line.height, 0);
    for (int y = 0; y < line.height; ++y) {
        for (int x = 0; x < line.width; ++x) {
            const int value = grey[static_cast<std::size_t>(y) * line.width + x];
            if ((value <= threshold) == darkInk) {
                ++profile.columnInk[x];
                ++rowInk[y];
            }
        }
    }
    // Rows of scattered noise pixels do not count towards the text's height.
    const int rowMinimum = std::max(1, line.width / 50);
    // textHeight runs from the first to the last row holding at least width/50 ink pixels, and
    // thinner rows between them still count. Example: width 400 needs 8 ink pixels in a row.
    int first = -1, last = -1;
    for (int y = 0; y < line.height; ++y) {
        if (rowInk[y] >= rowMinimum) {
            first = first < 0 ? y : first;
            last = y;
        }
    }
    profile.textHeight = first < 0 ? 0 : last - first + 1;
    return profile;
}

// Counts pixels in the middle half between the dark and light class means, per threshold crossing
// to a right or lower neighbour. Soft edges raise the ratio. An image with one side empty, or no
// crossings, gives 0.
double strokeBlur(const Bitmap& line) {
    const long total = static_cast<long>(line.width) * line.height;
    if (total == 0) {
        return 0;
    }
    const auto [grey, histogram, threshold] = greyLevels(line);
    double darkSum = 0, lightSum = 0;
    long dark = 0;
    for (int v = 0; v < 256; ++v) {
        (v <= threshold ? darkSum : lightSum) += static_cast<double>(v) * histogram[v];
        dark += v <= threshold ? histogram[v] : 0;
    }
    const long light = total - dark;
    if (dark == 0 || light == 0) {
        return 0;
    }
    const double darkLevel = darkSum / dark, lightLevel = lightSum / light;
    const double quarter = (lightLevel - darkLevel) / 4;
    long between = 0, crossings = 0;
    for (int y = 0; y < line.height; ++y) {
        for (int x = 0; x < line.width; ++x) {
            const std::size_t at = static_cast<std::size_t>(y) * line.width + x;
            const int v = grey[at];
            between += v > darkLevel + quarter && v < lightLevel - quarter;
            if (x + 1 < line.width) {
                crossings += (v <= threshold) != (grey[at + 1] <= threshold);
            }
            if (y + 1 < line.height) {
                crossings += (v <= threshold) != (grey[at + line.width] <= threshold);
            }
        }
    }
    return crossings == 0 ? 0 : static_cast<double>(between) / static_cast<double>(crossings);
}

// Only the first code point is tested. The ranges are CJK blocks from the radicals up, Hangul
// syllables, compatibility ideographs, CJK compatibility forms, fullwidth forms and signs, and
// planes 2–3.
bool isWideCharacter(const std::string& character) {
    const char32_t c = firstCodePoint(character);
    return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) ||
           (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) ||
           (c >= 0xFF00 && c <= 0xFF60) || (c >= 0xFFE0 && c <= 0xFFEE) ||
           (c >= 0x20000 && c <= 0x3FFFF);
}

// The space is the last class, so each frame's score is the last entry of its row. Invalid sizes
// give an empty list.
std::vector<float> spaceScores(const std::vector<float>& probabilities, int frames,
                               const CharacterList& characters) {
    std::vector<float> scores;
    const std::size_t classes = characters.size();
    if (frames <= 0 || classes == 0 || probabilities.size() < frames * classes) {
        return scores;
    }
    for (int frame = 0; frame < frames; ++frame) {
        scores.push_back(probabilities[(frame + 1) * classes - 1]);
    }
    return scores;
}

namespace {

// The widest run of ink-free columns between the middles of two characters' frames.
int widestGap(const DecodedCharacter& before, const DecodedCharacter& after, const InkProfile& ink,
              int framePixels) {
    // Columns run from the middle pixel of `before` to the middle of `after`, where middle =
    // (first + last + 1) × framePixels / 2. Example: frames 2–3 at 4 pixels per frame give column
    // 12.
    const int columns = static_cast<int>(ink.columnInk.size());
    // A column with this little ink is a gap: noise leaves a pixel or two.
    const int noise = std::max(1, ink.textHeight / 12);
    const int from =
        std::clamp((before.firstFrame + before.lastFrame + 1) * framePixels / 2, 0, columns);
    const int to =
        std::clamp((after.firstFrame + after.lastFrame + 1) * framePixels / 2, 0, columns);
    int run = 0, widest = 0;
    for (int x = from; x < to; ++x) {
        run = ink.columnInk[x] <= noise ? run + 1 : 0;
        widest = std::max(widest, run);
    }
    return widest;
}

// Gives 0 when the frame span is empty or lies outside the scores.
float highestScore(const std::vector<float>& scores, int from, int to) {
    float highest = 0;
    for (int f = std::max(0, from); f <= to && f < static_cast<int>(scores.size()); ++f) {
        highest = std::max(highest, scores[f]);
    }
    return highest;
}

} // namespace

std::string lineText(const std::vector<DecodedCharacter>& characters, const InkProfile& ink,
                     int framePixels, const std::vector<float>& spaceScores,
                     const SpaceRules& rules) {
    std::string text;
    for (std::size_t i = 0; i < characters.size(); ++i) {
        const auto& current = characters[i];
        // Spaces are judged only between two non-space characters, and only when a text height is
        // known. The gap is measured in text heights; example: a 12-pixel gap at height 30 is 0.4.
        if (i > 0 && ink.textHeight > 0 && current.text != " " && characters[i - 1].text != " ") {
            const auto& before = characters[i - 1];
            const double gap =
                static_cast<double>(widestGap(before, current, ink, framePixels)) / ink.textHeight;
            const float score = highestScore(spaceScores, before.lastFrame, current.firstFrame);
            const int wide = isWideCharacter(before.text) + isWideCharacter(current.text);
            bool space = false;
            // Between two wide characters only the ink gap decides. With one wide side, a likely
            // space score also suffices. Between narrow characters, a moderate score together with
            // a moderate gap counts as well.
            if (wide == 2) {
                space = gap >= rules.wideGap;
            } else if (wide == 1) {
                space = gap >= rules.mixedGap || score >= rules.likelySpace;
            } else {
                space = gap >= rules.narrowGap || score >= rules.likelySpace ||
                        (score >= rules.possibleSpace && gap >= rules.possibleGap);
            }
            if (space) {
                text += ' ';
            }
        }
        text += current.text;
    }
    return text;
}

// Mean of each character's first-frame probability, spaces included; no characters gives 0.
float lineConfidence(const std::vector<DecodedCharacter>& characters) {
    if (characters.empty()) {
        return 0;
    }
    double sum = 0;
    for (const auto& c : characters) {
        sum += c.probability;
    }
    return static_cast<float>(sum / static_cast<double>(characters.size()));
}

int unreadCharacters(const std::vector<DecodedCharacter>& characters, const InkProfile& ink,
                     int framePixels, const UnreadInkRules& rules) {
    // Each named character explains its frame span, widened to a cell of wideCell or narrowCell
    // heights around its middle. The remaining inked columns form runs, and a run ends where ink
    // pauses for more than joinedGap heights. No text height gives 0.
    const int columns = static_cast<int>(ink.columnInk.size());
    const int height = ink.textHeight;
    if (height == 0) {
        return 0;
    }
    std::vector<bool> explained(columns, false);
    for (const auto& c : characters) {
        // A space has no ink of its own; the recogniser may emit one over a character it
        // cannot name.
        if (c.text == " ") {
            continue;
        }
        const double middle = (c.firstFrame + c.lastFrame + 1) * framePixels / 2.0;
        const double reach = (isWideCharacter(c.text) ? rules.wideCell : rules.narrowCell) * height;
        const int from =
            std::clamp(static_cast<int>(
                           std::floor(std::min(middle - reach, 1.0 * c.firstFrame * framePixels))),
                       0, columns);
        const int to = std::clamp(static_cast<int>(std::ceil(std::max(
                                      middle + reach, 1.0 * (c.lastFrame + 1) * framePixels))),
                                  0, columns);
        std::fill(explained.begin() + from, explained.begin() + to, true);
    }
    // As between words: a pixel or two of noise is no ink.
    const int noise = std::max(1, height / 12);
    const double joined = rules.joinedGap * height;
    int unread = 0, first = -1, last = -1;
    const auto close = [&] {
        // A run at least leftOver heights wide counts as its width in heights, rounded, and at
        // least one. Example: a 50-column run at height 20 gives lround(2.5) = 3.
        if (first >= 0 && last - first + 1 >= rules.leftOver * height) {
            unread += std::max(1, static_cast<int>(std::lround(1.0 * (last - first + 1) / height)));
        }
        first = last = -1;
    };
    for (int x = 0; x < columns; ++x) {
        // An explained column closes the current run even when ink continues through it.
        if (explained[x]) {
            close();
        } else if (ink.columnInk[x] > noise) {
            if (first >= 0 && x - last - 1 > joined) {
                close();
            }
            first = first < 0 ? x : first;
            last = x;
        }
    }
    close();
    return unread;
}

// Each unread character counts like a named one of probability 0: mean × named / (named + unread).
// Negative unread counts as 0. Example: mean 0.9 with 9 named and 1 unread gives 0.81.
float confidenceWithUnread(const std::vector<DecodedCharacter>& characters, int unread) {
    std::size_t named = 0;
    for (const auto& c : characters) {
        named += c.text != " ";
    }
    if (named == 0) {
        return 0;
    }
    return lineConfidence(characters) * static_cast<float>(named) /
           static_cast<float>(named + static_cast<std::size_t>(std::max(0, unread)));
}

} // namespace modaro::vision
