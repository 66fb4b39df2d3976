/*
 * Corrects surnames in a recognised text line by comparing the ink under a character with rendered
 * glyphs of the surnames it could be. surnamesByInk walks the line's code points and, for each one
 * it judges, finds its pixel columns with characterColumns. It turns those columns into a
 * normalised grid with glyphInk. surnameByInk or surnameOfInk then score that grid against each
 * candidate's glyphs with inkSimilarity. The two constant tables are the only shared state; the
 * rendered glyphs come from the caller's `glyphs` function, and more than one style may be
 * returned per character.
 */
#include "vision/surname_ink.hpp"

#include "vision/second_reading.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string_view>
#include <utility>

namespace modaro::vision {

namespace {

// Each surname with the characters that differ from it in a radical or a component only,
// of the surnames the first recogniser's dictionary lacks and a few it confuses. 涂 stands
// for 凃, which neither recogniser can name; two surnames both recognisers can name (鍾 and
// 鐘) are left to them.
constexpr std::array<std::pair<std::string_view, std::string_view>, 18> lookAlikes{{
    {"蔣", "將獎漿醬槳"},
    {"韋", "章草違偉圍緯葦衛"},
    {"盧", "慮虛虚廬爐蘆顱"},
    {"凃", "涂塗"},
    {"涂", "塗"},
    {"龔", "冀翼襲聾龍寵"},
    {"陸", "陵睦"},
    {"鍾", "鏈錘"},
    {"蕭", "簫肅嘯"},
    {"鄧", "登澄邺"},
    {"鄒", "芻趨雛"},
    {"錢", "殘淺賤踐"},
    {"譚", "潭鐔"},
    {"駱", "絡洛烙"},
    {"饒", "繞澆僥"},
    {"馮", "憑凭"},
    {"冼", "洗"},
    {"趙", "超"},
}};

// The Simplified form the first recogniser reads for each surname its dictionary lacks
// (凃 has none).
constexpr std::array<std::pair<std::string_view, std::string_view>, 14> simplifiedForms{{
    {"吳", "吴"},
    {"呂", "吕"},
    {"蕭", "萧"},
    {"鍾", "钟"},
    {"盧", "卢"},
    {"鄧", "邓"},
    {"蔣", "蒋"},
    {"鄒", "邹"},
    {"龔", "龚"},
    {"陸", "陆"},
    {"錢", "钱"},
    {"譚", "谭"},
    {"駱", "骆"},
    {"饒", "饶"},
}};

// Grey values are clamped to 0..255 and truncated into 256 bins. The returned cut is
// otsuThreshold's bin plus one half, so a pixel counts as ink when its grey is below that mark.
double inkThreshold(const std::vector<float>& grey) {
    std::array<long, 256> histogram{};
    for (const float g : grey) {
        ++histogram[static_cast<std::size_t>(std::clamp(g, 0.0f, 255.0f))];
    }
    return otsuThreshold(histogram, static_cast<long>(grey.size())) + 0.5;
}

// A 3 x 3 box blur, twice: close to a Gaussian of one grid cell.
std::vector<float> blurred(std::vector<float> values, int side) {
    // Each pass averages only the neighbours inside the grid, so a corner divides by 4 and an edge
    // cell by 6. The border is therefore not pulled towards zero.
    for (int pass = 0; pass < 2; ++pass) {
        std::vector<float> out(values.size(), 0.0f);
        for (int y = 0; y < side; ++y) {
            for (int x = 0; x < side; ++x) {
                float sum = 0;
                int count = 0;
                for (int dy = -1; dy <= 1; ++dy) {
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int sx = x + dx, sy = y + dy;
                        if (sx >= 0 && sy >= 0 && sx < side && sy < side) {
                            sum += values[static_cast<std::size_t>(sy) * side + sx];
                            ++count;
                        }
                    }
                }
                out[static_cast<std::size_t>(y) * side + x] = sum / static_cast<float>(count);
            }
        }
        // The pass's output becomes the next pass's input.
        values = std::move(out);
    }
    return values;
}

} // namespace

// Only a single code point is looked up. Substring search in UTF-8 then matches whole characters
// only, because no code point's bytes occur inside another's. Example: "塗" is listed under both
// "凃" and "涂", so it yields both. On a traditional line, a character that is a listed Simplified
// form also yields its Traditional surname.
std::vector<std::string> surnameLookAlikes(const std::string& character, bool traditionalLine) {
    std::vector<std::string> surnames;
    if (codePoints(character).size() != 1) {
        return surnames;
    }
    for (const auto& [surname, alike] : lookAlikes) {
        if (alike.find(character) != std::string_view::npos) {
            surnames.emplace_back(surname);
        }
    }
    if (traditionalLine) {
        for (const auto& [surname, simplified] : simplifiedForms) {
            if (simplified == character) {
                surnames.emplace_back(surname);
            }
        }
    }
    return surnames;
}

// Clamping makes left..right a valid, possibly empty, span of columns. An empty span or a
// zero-height picture gives empty ink.
GlyphInk glyphInk(const Bitmap& picture, int left, int right) {
    left = std::clamp(left, 0, picture.width);
    right = std::clamp(right, left, picture.width);
    const int width = right - left;
    if (width == 0 || picture.height == 0) {
        return {};
    }
    std::vector<float> grey(static_cast<std::size_t>(width) * picture.height);
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Luma weights of the usual RGB-to-grey conversion. Ink is taken to be darker than the
            // ground.
            grey[static_cast<std::size_t>(y) * width + x] = 0.299f * picture.at(left + x, y, 0) +
                                                            0.587f * picture.at(left + x, y, 1) +
                                                            0.114f * picture.at(left + x, y, 2);
        }
    }
    const double threshold = inkThreshold(grey);
    double inkSum = 0, groundSum = 0;
    int inkCount = 0, groundCount = 0;
    for (const float g : grey) {
        if (g < threshold) {
            inkSum += g;
            ++inkCount;
        } else {
            groundSum += g;
            ++groundCount;
        }
    }
    // A span that is all ink or all ground, or whose two means differ by less than 24 grey levels,
    // has no usable ink.
    if (inkCount == 0 || groundCount == 0) {
        return {};
    }
    const double inkLevel = inkSum / inkCount, groundLevel = groundSum / groundCount;
    if (groundLevel - inkLevel < 24) {
        return {};
    }
    // Strength is linear from the ground mean (0) to the ink mean (1) and is clamped. Example:
    // ground 200 and ink 50 give a pixel of grey 125 a strength of 0.5.
    std::vector<float> strength(grey.size());
    // The box of below-threshold pixels is never empty here, since inkCount is positive.
    int top = picture.height, bottom = -1, first = width, last = -1;
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < width; ++x) {
            const auto i = static_cast<std::size_t>(y) * width + x;
            strength[i] = static_cast<float>(
                std::clamp((groundLevel - grey[i]) / (groundLevel - inkLevel), 0.0, 1.0));
            if (grey[i] < threshold) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
                first = std::min(first, x);
                last = std::max(last, x);
            }
        }
    }
    // The ink's box, stretched over the grid; each cell the mean strength of the area it
    // covers (sampled 3 x 3).
    const double boxWidth = last - first + 1, boxHeight = bottom - top + 1;
    // Stretching the ink's box over the grid makes the match independent of the glyph's position
    // and size, though not of its proportions. Example: when boxWidth is twice glyphInkSide, cell
    // gx samples columns at box offsets 2gx, 2gx+1 and 2gx+1.
    GlyphInk ink{glyphInkSide, std::vector<float>(glyphInkSide * glyphInkSide, 0.0f)};
    for (int gy = 0; gy < glyphInkSide; ++gy) {
        for (int gx = 0; gx < glyphInkSide; ++gx) {
            float sum = 0;
            for (int sy = 0; sy < 3; ++sy) {
                for (int sx = 0; sx < 3; ++sx) {
                    const int x =
                        first + static_cast<int>((gx + (sx + 0.5) / 3) * boxWidth / glyphInkSide);
                    const int y =
                        top + static_cast<int>((gy + (sy + 0.5) / 3) * boxHeight / glyphInkSide);
                    // The min keeps rounded sample positions inside the ink's box.
                    sum += strength[static_cast<std::size_t>(std::min(y, bottom)) * width +
                                    std::min(x, last)];
                }
            }
            ink.values[static_cast<std::size_t>(gy) * glyphInkSide + gx] = sum / 9.0f;
        }
    }
    // Blurring lets strokes that are slightly offset between the photo and a rendered glyph still
    // correlate.
    ink.values = blurred(std::move(ink.values), glyphInkSide);
    return ink;
}

// Pearson correlation of the two grids, in -1..1. The value -1 also stands for no comparison: `a`
// empty, sizes differ, or either grid flat (zero variance).
double inkSimilarity(const GlyphInk& a, const GlyphInk& b) {
    if (a.empty() || a.side != b.side || a.values.size() != b.values.size()) {
        return -1;
    }
    const auto n = static_cast<double>(a.values.size());
    double meanA = 0, meanB = 0;
    for (std::size_t i = 0; i < a.values.size(); ++i) {
        meanA += a.values[i];
        meanB += b.values[i];
    }
    meanA /= n;
    meanB /= n;
    double ab = 0, aa = 0, bb = 0;
    for (std::size_t i = 0; i < a.values.size(); ++i) {
        const double da = a.values[i] - meanA, db = b.values[i] - meanB;
        ab += da * db;
        aa += da * da;
        bb += db * db;
    }
    return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : -1;
}

std::string surnameByInk(const std::string& read, const GlyphInk& ink,
                         const std::function<std::vector<GlyphInk>(const std::string&)>& glyphs,
                         const SurnameInkRules& rules, bool traditionalLine) {
    const auto candidates = surnameLookAlikes(read, traditionalLine);
    if (candidates.empty() || ink.empty()) {
        return read;
    }
    // A character's best match over the installed styles (sans, serif, regular, bold).
    const auto match = [&](const std::string& character) {
        double best = -1;
        for (const auto& glyph : glyphs(character)) {
            best = std::max(best, inkSimilarity(ink, glyph));
        }
        return best;
    };
    const double asRead = match(read);
    // The read character has no glyphs, or none could be compared, so there is nothing to measure
    // candidates against.
    if (asRead <= -1) {
        return read;
    }
    std::string chosen = read;
    // A candidate must beat the read character's own score by more than rules.margin. Example:
    // asRead 0.6 and margin 0.1 let a score of 0.72 win but not 0.68. A tie with an earlier
    // candidate keeps the earlier one.
    double bestMatch = asRead + rules.margin;
    for (const auto& candidate : candidates) {
        const double score = match(candidate);
        if (score > bestMatch) {
            bestMatch = score;
            chosen = candidate;
        }
    }
    return chosen;
}

namespace {

// Frames firstFrame..lastFrame are inclusive, so the centre is their midpoint in pixels. Example:
// frames 10..13 at 4 pixels each give (10+13+1)*4/2 = 48.
double frameCentre(const DecodedCharacter& character, int framePixels) {
    return (character.firstFrame + character.lastFrame + 1) * framePixels / 2.0;
}

// The ink-free column nearest `target` within `from` to `to`; `target` where there is none.
int nearestGap(const InkProfile& ink, double from, double to, double target) {
    // The search bounds are truncated and clipped to the profile. Among equally near gaps, the
    // leftmost wins, because the comparison is strict.
    const int width = static_cast<int>(ink.columnInk.size());
    int best = static_cast<int>(std::lround(target));
    double bestDistance = 1e9;
    for (int x = std::max(0, static_cast<int>(from));
         x <= std::min(width - 1, static_cast<int>(to)); ++x) {
        if (ink.columnInk[static_cast<std::size_t>(x)] == 0 &&
            std::abs(x - target) < bestDistance) {
            bestDistance = std::abs(x - target);
            best = x;
        }
    }
    return best;
}

// Whether the character at `index` is one of a name's: of a run of wide characters that
// starts a name.
bool inName(const std::vector<std::string>& points, std::size_t index) {
    // Walks back to the start of the run of wide characters, and startsName judges that start.
    if (!isWideCharacter(points[index])) {
        return false;
    }
    std::size_t start = index;
    while (start > 0 && isWideCharacter(points[start - 1])) {
        --start;
    }
    return startsName(points, start);
}

} // namespace

CharacterColumns characterColumns(const std::vector<DecodedCharacter>& characters,
                                  const std::vector<int>& firstCharacter, std::size_t index,
                                  const InkProfile& ink, int framePixels) {
    const double height = ink.textHeight;
    // Empty when `i` has no entry, its entry is negative, or it points past `characters`.
    const auto at = [&](std::size_t i) {
        return i < firstCharacter.size() && firstCharacter[i] >= 0 &&
                       static_cast<std::size_t>(firstCharacter[i]) < characters.size()
                   ? std::optional<double>(frameCentre(
                         characters[static_cast<std::size_t>(firstCharacter[i])], framePixels))
                   : std::nullopt;
    };
    // A CJK glyph's ink is about nine tenths of its advance.
    constexpr double pitch = 1.1;
    std::optional<double> centre = at(index);
    if (!centre) {
        // A character with no decoded frames is placed one pitch of text height before the next
        // character.
        if (const auto next = at(index + 1)) {
            centre = *next - pitch * height;
        }
    }
    if (!centre || height <= 0) {
        return {};
    }
    // Each edge is sought 0.3 to 0.8 text heights from the centre, aiming at half a height.
    // Example: centre 100 and height 40 search 68..88 for the left edge (target 80) and 112..132
    // for the right edge (target 120). The returned span is half-open, hence right + 1.
    const int left =
        nearestGap(ink, *centre - 0.8 * height, *centre - 0.3 * height, *centre - 0.5 * height);
    const int right =
        nearestGap(ink, *centre + 0.3 * height, *centre + 0.8 * height, *centre + 0.5 * height);
    return {std::max(0, left), std::min(static_cast<int>(ink.columnInk.size()), right + 1)};
}

// Picks the best-matching surname of the list, but only if it reaches rules.unreadMatch and leads
// the runner-up by at least rules.margin; otherwise it returns empty. On a tie the first surname
// stays best and the other becomes second, so the lead is zero. An empty list leaves bestMatch at
// -1.
std::string surnameOfInk(const GlyphInk& ink, const std::vector<std::string>& surnames,
                         const std::function<std::vector<GlyphInk>(const std::string&)>& glyphs,
                         const SurnameInkRules& rules) {
    if (ink.empty()) {
        return {};
    }
    std::string best;
    double bestMatch = -1, secondMatch = -1;
    for (const auto& surname : surnames) {
        double match = -1;
        for (const auto& glyph : glyphs(surname)) {
            match = std::max(match, inkSimilarity(ink, glyph));
        }
        if (match > bestMatch) {
            secondMatch = bestMatch;
            bestMatch = match;
            best = surname;
        } else {
            secondMatch = std::max(secondMatch, match);
        }
    }
    return bestMatch >= rules.unreadMatch && bestMatch - secondMatch >= rules.margin
               ? best
               : std::string{};
}

std::string surnamesByInk(const std::string& text, const std::vector<int>& firstCharacter,
                          const std::vector<DecodedCharacter>& characters, const Bitmap& line,
                          const InkProfile& ink, int framePixels,
                          const std::function<std::vector<GlyphInk>(const std::string&)>& glyphs,
                          int unread, bool traditionalLine, const SurnameInkRules& rules) {
    auto points = codePoints(text);
    auto indices = firstCharacter;
    // Code points beyond the decoded indices count as undecoded (-1).
    indices.resize(points.size(), -1);
    std::vector<std::string> result;
    for (std::size_t j = 0; j < points.size(); ++j) {
        // Tried only while unread characters remain, at the first wide character of a run, and
        // only when that character was decoded.
        if (unread > 0 && isWideCharacter(points[j]) &&
            (j == 0 || !isWideCharacter(points[j - 1])) && indices[j] >= 0) {
            // Nothing read one character before the name, though ink stands there.
            std::vector<int> before(indices.begin(), indices.end());
            // Inserting -1 at j makes position j the unread character and j+1 the current one.
            // characterColumns then places the unread character one pitch before it.
            before.insert(before.begin() + static_cast<std::ptrdiff_t>(j), -1);
            const auto columns = characterColumns(characters, before, j, ink, framePixels);
            // Pixel end of the previous decoded character, or -1 when there is none. The new
            // columns must start after it and be at least half a text height wide.
            const double previousEnd =
                j > 0 && indices[j - 1] >= 0
                    ? (characters[static_cast<std::size_t>(indices[j - 1])].lastFrame + 1) *
                          framePixels
                    : -1.0;
            if (columns.right > columns.left && columns.left > previousEnd &&
                columns.right - columns.left >= ink.textHeight / 2) {
                const auto surname = surnameOfInk(glyphInk(line, columns.left, columns.right),
                                                  commonSurnames(), glyphs, rules);
                if (!surname.empty()) {
                    result.push_back(surname);
                    // Each found surname uses up one unread character, so no more than `unread`
                    // are inserted. Inserted surnames go only into `result`, not `points`.
                    --unread;
                }
            }
        }
        // On a traditional line, every wide character of a run that starts a name is judged, not
        // only its first.
        const bool judged = startsName(points, j) || (traditionalLine && inName(points, j));
        if (judged && !surnameLookAlikes(points[j], traditionalLine).empty()) {
            const auto columns = characterColumns(characters, indices, j, ink, framePixels);
            if (columns.right > columns.left) {
                // The replacement is written into `points`, so startsName and inName see it for
                // later characters.
                points[j] = surnameByInk(points[j], glyphInk(line, columns.left, columns.right),
                                         glyphs, rules, traditionalLine);
            }
        }
        result.push_back(points[j]);
    }
    std::string joined;
    for (const auto& point : result) {
        joined += point;
    }
    return joined;
}

} // namespace modaro::vision
