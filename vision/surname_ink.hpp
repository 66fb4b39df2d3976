#pragma once

#include "vision/bitmap.hpp"
#include "vision/text_reading.hpp"

#include <functional>
#include <string>
#include <vector>

namespace modaro::vision {

// Common surnames that differ from a character in a radical or a component only (蔣 and 將,
// 韋 and 章, 盧 and 慮, 凃 and 涂): where neither recogniser can tell them apart, a name's
// first character read as one may be the other. In a Traditional line (`traditionalLine`)
// also the Traditional surname whose Simplified form the first recogniser reads in its place
// (龔 for 龚), since its dictionary lacks the Traditional one. Empty for characters with no
// such surname.
std::vector<std::string> surnameLookAlikes(const std::string& character,
                                           bool traditionalLine = false);

// A character's ink on a square grid: ink strength from 0 (background) to 1, the ink's
// bounding box stretched to fill the grid, slightly blurred so that a stroke a pixel off
// still overlaps.
struct GlyphInk {
    int side = 0;
    std::vector<float> values;
    bool empty() const { return values.empty(); }
};
inline constexpr int glyphInkSide = 32;

// The ink of the columns `left` to `right` (excluded) of a picture of dark text on a light
// ground, split from the ground by Otsu's threshold; empty where nothing stands out.
GlyphInk glyphInk(const Bitmap& picture, int left, int right);

// How alike two characters' ink is: the correlation of their grids, from -1 to 1.
double inkSimilarity(const GlyphInk& a, const GlyphInk& b);

struct SurnameInkRules {
    // A look-alike surname is taken only where its glyphs match the ink this much better
    // than the character read.
    double margin = 0.04;
    // Unread ink before a name becomes the surname whose glyphs match it at least this well,
    // and by `margin` better than any other surname.
    double unreadMatch = 0.8;
};

// The character a name starts with, judged by its ink: the look-alike surname whose glyphs
// (`glyphs` renders a character in each installed style) match the ink clearly better than
// the character read; the character read otherwise, and where any glyph is missing.
std::string surnameByInk(const std::string& read, const GlyphInk& ink,
                         const std::function<std::vector<GlyphInk>(const std::string&)>& glyphs,
                         const SurnameInkRules& rules = {}, bool traditionalLine = false);

// The columns of a line picture a character stands in, from the first recogniser's frames
// (`framePixels` wide each): around the frames of the character it read there
// (`firstCharacter` >= 0), or one character's pitch before the next character where it read
// nothing there; bounded by the ink-free columns nearest half a text height either side.
// Empty (0, 0) where neither is known.
struct CharacterColumns {
    int left = 0;
    int right = 0;
};
CharacterColumns characterColumns(const std::vector<DecodedCharacter>& characters,
                                  const std::vector<int>& firstCharacter, std::size_t index,
                                  const InkProfile& ink, int framePixels);

// The surname the ink of a character nothing was read for is, of `surnames`: the one its
// glyphs match best, where that is clear (`unreadMatch`, `margin`); empty otherwise.
std::string surnameOfInk(const GlyphInk& ink, const std::vector<std::string>& surnames,
                         const std::function<std::vector<GlyphInk>(const std::string&)>& glyphs,
                         const SurnameInkRules& rules = {});

// The text with each name's first character judged by its ink (`surnameByInk`), in a line
// picture the first recogniser read as `characters`; `firstCharacter` as
// `CombinedReading` gives it. In a Traditional line (`traditionalLine`) every character of a
// name is judged so: a surname character is a given name's too (韋 of 鍾韋廷, which the first
// recogniser lacks and reads as 章). Where the line still has `unread` characters' worth of
// ink, a name with ink one character before it and nothing read there is given the surname
// that ink is (`surnameOfInk`), one name per unread character.
std::string surnamesByInk(const std::string& text, const std::vector<int>& firstCharacter,
                          const std::vector<DecodedCharacter>& characters, const Bitmap& line,
                          const InkProfile& ink, int framePixels,
                          const std::function<std::vector<GlyphInk>(const std::string&)>& glyphs,
                          int unread = 0, bool traditionalLine = false,
                          const SurnameInkRules& rules = {});

} // namespace modaro::vision
