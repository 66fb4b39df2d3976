#include "vision/text_recognition.hpp"

#include "vision/surname_ink.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <optional>

namespace modaro::vision {

nlohmann::json textLinesJson(const std::vector<TextLine>& lines) {
    nlohmann::json list = nlohmann::json::array();
    for (const auto& line : lines) {
        list.push_back({{"text", line.text}, {"confidence", line.confidence}, {"box", line.box}});
    }
    return list;
}

std::vector<TextLine> localize(std::vector<TextLine> lines, const Box& region) {
    const auto [cx, cy, cw, ch] = region;
    for (auto& line : lines) {
        const auto [bx, by, bw, bh] = line.box;
        line.box = {cx + bx * cw, cy + by * ch, bw * cw, bh * ch};
    }
    return lines;
}

std::pair<int, int> detectionPictureSize(int width, int height, int limit) {
    const double scale = std::min(1.0, static_cast<double>(limit) / std::max(width, height));
    const auto round32 = [](double side) {
        return std::max(32, static_cast<int>(std::lround(side / 32)) * 32);
    };
    return {round32(width * scale), round32(height * scale)};
}

namespace {

Bitmap turnedHalfway(Bitmap picture) {
    const std::size_t pixels = static_cast<std::size_t>(picture.width) * picture.height;
    for (std::size_t i = 0, j = pixels; i < j--; ++i) {
        for (int c = 0; c < 3; ++c) {
            std::swap(picture.rgb[i * 3 + c], picture.rgb[j * 3 + c]);
        }
    }
    return picture;
}

// A quad found in the detector's picture, in photo pixels (continuous coordinates: pixel
// i covers i to i + 1). The two scales differ by the rounding to multiples of 32 only.
TextQuad toPhoto(const TextQuad& quad, double scaleX, double scaleY) {
    TextQuad result = quad;
    result.centreX = (quad.centreX + 0.5) * scaleX;
    result.centreY = (quad.centreY + 0.5) * scaleY;
    const double ax = quad.axisX * scaleX, ay = quad.axisY * scaleY;
    const double alongScale = std::hypot(ax, ay);
    const double acrossScale = std::hypot(-quad.axisY * scaleX, quad.axisX * scaleY);
    result.axisX = ax / alongScale;
    result.axisY = ay / alongScale;
    result.halfWidth = quad.halfWidth * alongScale;
    result.halfHeight = quad.halfHeight * acrossScale;
    return result;
}

std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// A line as the first recogniser read it, and the second reading once asked for.
struct PendingLine {
    FirstReading first;
    TextLine line;
    std::size_t picture = 0;
    std::optional<SecondReader::Reading> again;
    bool asked = false;
    bool askedSmaller = false;
    InkProfile ink;
    int stillUnread = 0;
    // Which character of the first reading each character of the line's text stands on.
    std::vector<int> firstCharacter;
    // Whether `again` comes from a sharpened picture of the line (and so would a smaller
    // reading).
    bool readSharpened = false;
    // A line the first recogniser read too unsurely to count as text on its own, and
    // whether the second reader has confirmed it.
    bool doubtful = false;
    bool confirmed = false;
};

// Reads the line again (once, and once more at the smaller size where that may change the
// outcome) and keeps what the combined reading takes from it.
void combineWithSecond(PendingLine& pending, const std::vector<Bitmap>& pictures,
                       const SecondReader& second, const CharacterList& classes,
                       const SecondReadingRules& rules,
                       const std::function<Script(const std::string&)>& scriptOf) {
    const auto read = [&](ReadingSize size) {
        const Bitmap& line = pictures[pending.picture];
        return pending.readSharpened
                   ? second.read(sharpened(line, rules.sharpenSigma, rules.sharpenAmount), size)
                   : second.read(line, size);
    };
    if (!pending.asked) {
        pending.asked = true;
        pending.again = read(ReadingSize::whole);
    }
    const auto combine = [&](const SecondReader::Reading& reading) {
        return combineReadings(
            pending.first,
            {withoutSpacesBetweenWide(reading.text), reading.confidence,
             reading.characterConfidences, reading.alternatives},
            [&](const std::string& c) { return classes.holds(c); }, rules, scriptOf);
    };
    std::optional<CombinedReading> combined;
    if (pending.again) {
        combined = combine(*pending.again);
    }
    if (!pending.askedSmaller &&
        (!pending.again || wantsSmallerReading(pending.first, *pending.again, *combined, rules))) {
        pending.askedSmaller = true;
        auto smaller = read(ReadingSize::smaller);
        if (smaller && (!pending.again || smaller->confidence > pending.again->confidence)) {
            pending.again = std::move(smaller);
            combined = combine(*pending.again);
        }
    }
    if (combined && combined->taken > 0) {
        pending.line.text = combined->text;
        pending.firstCharacter = combined->firstCharacter;
        pending.stillUnread = combined->stillUnread;
        pending.line.confidence =
            std::min(confidenceWithUnread(pending.first.characters, combined->stillUnread),
                     pending.again->confidence);
    }
}

// Reads a line out of focus sharpened, unless the plain picture was read well already; of
// the two readings the surer stays (sharpening also breaks a stroke here and there).
void readSharpened(PendingLine& pending, const std::vector<Bitmap>& pictures,
                   const SecondReader& second, const SecondReadingRules& rules) {
    if (pending.asked && pending.again && pending.again->confidence >= rules.wellRead) {
        return;
    }
    auto reading =
        second.read(sharpened(pictures[pending.picture], rules.sharpenSigma, rules.sharpenAmount),
                    ReadingSize::whole);
    pending.asked = true;
    if (reading && (!pending.again || reading->confidence > pending.again->confidence)) {
        pending.again = std::move(reading);
        pending.readSharpened = true;
        pending.askedSmaller = false;
    }
}

// Lines with unread ink or unsure wide characters are read again first. Then, when the
// page holds Chinese, each line's script is judged with the page's (the readings so far),
// and Traditional lines with Chinese in them are read again too, sharpened where out of
// focus.
void readAgain(std::vector<PendingLine>& pending, const std::vector<Bitmap>& pictures,
               const SecondReader& second, const CharacterList& classes,
               const SecondReadingRules& rules) {
    const auto scriptOf = [&](const std::string& c) {
        return second.script(c);
    };
    // No line is judged Traditional yet, so a Simplified-only character the first was sure
    // of stays (队 of a Simplified row's 舞蹈队, which the second reads 隊). Without that,
    // the Traditional form taken here made the line count as Traditional below.
    for (auto& p : pending) {
        if (!p.doubtful && wantsSecondReading(p.first, rules)) {
            combineWithSecond(p, pictures, second, classes, rules, scriptOf);
        }
    }
    const bool chinese = std::any_of(pending.begin(), pending.end(), [](const auto& p) {
        if (p.doubtful) {
            return false;
        }
        const auto points = codePoints(p.line.text);
        return std::any_of(points.begin(), points.end(),
                           [](const auto& c) { return isWideCharacter(c); });
    });
    if (!chinese) {
        return;
    }
    ScriptCount page;
    for (const auto& p : pending) {
        if (p.doubtful) {
            continue;
        }
        const auto count = scriptCount(p.line.text, scriptOf);
        page.traditional += count.traditional;
        page.simplified += count.simplified;
    }
    for (auto& p : pending) {
        p.first.script = lineScript(scriptCount(p.line.text, scriptOf), page);
        if (p.first.script != LineScript::other && wantsSecondReading(p.first, rules)) {
            if (readsSharpened(p.first.script, strokeBlur(pictures[p.picture]), rules)) {
                readSharpened(p, pictures, second, rules);
            }
            combineWithSecond(p, pictures, second, classes, rules, scriptOf);
            // Traditional forms the first cannot name, taken from the second (隊 for the 隧 of
            // a Traditional row on a page of both scripts), make a line Traditional by its own
            // characters; its Simplified forms are then misreadings too (篮 of 篮球隊).
            if (p.first.script != LineScript::traditional &&
                lineScript(scriptCount(p.line.text, scriptOf), page) == LineScript::traditional) {
                p.first.script = LineScript::traditional;
                combineWithSecond(p, pictures, second, classes, rules, scriptOf);
            }
            p.confirmed = p.again && p.again->confidence >= rules.minimumConfidence;
        } else if (page.traditional > 0 && p.asked) {
            p.first.pageHoldsTraditional = true;
            combineWithSecond(p, pictures, second, classes, rules, scriptOf);
        }
    }
    std::map<std::string, std::vector<GlyphInk>> glyphInks;
    const auto glyphs = [&](const std::string& character) {
        auto found = glyphInks.find(character);
        if (found == glyphInks.end()) {
            std::vector<GlyphInk> inks;
            for (const auto& glyph : second.glyphs(character)) {
                inks.push_back(glyphInk(glyph, 0, glyph.width));
            }
            found = glyphInks.emplace(character, std::move(inks)).first;
        }
        return found->second;
    };
    for (auto& p : pending) {
        p.line.text = surnamesByInk(p.line.text, p.firstCharacter, p.first.characters,
                                    pictures[p.picture], p.ink, recogniserFramePixels, glyphs,
                                    p.stillUnread, p.first.script != LineScript::other);
    }
}

Box normalizedBounds(const TextQuad& quad, int width, int height) {
    const double left = std::clamp(quad.left(), 0.0, static_cast<double>(width));
    const double right = std::clamp(quad.right(), 0.0, static_cast<double>(width));
    const double top = std::clamp(quad.top(), 0.0, static_cast<double>(height));
    const double bottom = std::clamp(quad.bottom(), 0.0, static_cast<double>(height));
    return {left / width, top / height, (right - left) / width, (bottom - top) / height};
}

} // namespace

Bitmap linePicture(const Bitmap& photo, const TextQuad& quad) {
    double ax = quad.axisX, ay = quad.axisY;
    double dx = -quad.axisY, dy = quad.axisX;
    double along = quad.width(), across = quad.height();
    if (across >= 1.5 * along) {
        // Vertical text reads top to bottom: its downward side becomes the reading axis.
        std::swap(along, across);
        const double oldAx = ax, oldAy = ay;
        ax = dx;
        ay = dy;
        dx = -oldAx;
        dy = -oldAy;
    }
    across = std::max(across, 1.0);
    const double scale = lineImageHeight / across; // line picture pixels per photo pixel
    const int width =
        std::clamp(static_cast<int>(std::lround(along * scale)), 1, lineImageHeight * 100);
    const double cornerX = quad.centreX - ax * along / 2 - dx * across / 2;
    const double cornerY = quad.centreY - ay * along / 2 - dy * across / 2;
    const Affine toPhoto{ax / scale, dx / scale, cornerX, ay / scale, dy / scale, cornerY};
    return warp(photo, toPhoto, width, lineImageHeight);
}

std::vector<std::pair<int, int>> linePieces(const InkProfile& ink, int longest) {
    const int width = static_cast<int>(ink.columnInk.size());
    std::vector<std::pair<int, int>> pieces;
    int start = 0;
    while (width - start > longest) {
        // Cut at the emptiest column of the piece's last half, on a frame boundary so that
        // the pieces' frames line up with the whole line's.
        int cut = start + longest;
        int least = ink.columnInk[cut];
        for (int x = start + longest; x > start + longest / 2; x -= recogniserFramePixels) {
            if (ink.columnInk[x] < least) {
                least = ink.columnInk[x];
                cut = x;
            }
        }
        pieces.emplace_back(start, cut - start);
        start = cut;
    }
    pieces.emplace_back(start, width - start);
    return pieces;
}

std::vector<bool> linesToTurn(const std::vector<bool>& upsideDown, const std::vector<int>& widths,
                              double shortLine) {
    const std::size_t count = std::min(upsideDown.size(), widths.size());
    const auto isShort = [&](std::size_t i) {
        return widths[i] < shortLine * lineImageHeight;
    };
    int longLines = 0, longTurned = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (!isShort(i)) {
            ++longLines;
            longTurned += upsideDown[i] ? 1 : 0;
        }
    }
    std::vector<bool> turned(upsideDown.begin(), upsideDown.begin() + count);
    if (longLines > 0) {
        for (std::size_t i = 0; i < count; ++i) {
            if (isShort(i)) {
                turned[i] = 2 * longTurned > longLines;
            }
        }
    }
    return turned;
}

std::vector<TextLine> recognize(const Bitmap& photo, const TextModels& models,
                                const SecondReader* second, const RecognitionSettings& settings) {
    if (photo.width == 0 || photo.height == 0) {
        return {};
    }
    const auto [pictureWidth, pictureHeight] =
        detectionPictureSize(photo.width, photo.height, settings.detectionSide);
    const Bitmap picture =
        warp(photo, regionTransform(0, 0, photo.width, photo.height, pictureWidth, pictureHeight),
             pictureWidth, pictureHeight);
    const double scaleX = static_cast<double>(photo.width) / pictureWidth;
    const double scaleY = static_cast<double>(photo.height) / pictureHeight;
    std::vector<TextQuad> quads;
    for (const auto& found : findTextQuads(models.detect(picture))) {
        const TextQuad quad = toPhoto(found, scaleX, scaleY);
        if (std::min(quad.width(), quad.height()) >= settings.minimumTextHeight * photo.height) {
            quads.push_back(quad);
        }
    }
    quads = inReadingOrder(std::move(quads));

    std::vector<Bitmap> lines;
    lines.reserve(quads.size());
    for (const auto& quad : quads) {
        lines.push_back(linePicture(photo, quad));
    }
    std::vector<int> widths;
    for (const auto& line : lines) {
        widths.push_back(line.width);
    }
    const auto turned = linesToTurn(models.upsideDown(lines), widths);
    for (std::size_t i = 0; i < lines.size() && i < turned.size(); ++i) {
        if (turned[i]) {
            lines[i] = turnedHalfway(std::move(lines[i]));
        }
    }
    // Long lines are read in pieces: the recogniser's cost grows with the square of a
    // line's width, and a roster row across a whole page cost several times a piece's sum.
    std::vector<Bitmap> pieces;
    std::vector<std::vector<int>> pieceStarts(lines.size());
    std::vector<InkProfile> inks;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        inks.push_back(inkProfile(lines[i]));
        for (const auto& [start, width] : linePieces(inks.back(), settings.longestPiece)) {
            pieceStarts[i].push_back(start);
            pieces.push_back(crop(lines[i], {start, 0, width, lines[i].height}));
        }
    }
    const auto readings = models.read(pieces);
    const auto& classes = models.characters();
    std::vector<PendingLine> pending;
    std::size_t next = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::vector<DecodedCharacter> characters;
        std::vector<float> scores;
        for (const int start : pieceStarts[i]) {
            if (next >= readings.size()) {
                break;
            }
            const auto& reading = readings[next];
            const int offset = start / recogniserFramePixels;
            const int frames =
                (pieces[next].width + recogniserFramePixels - 1) / recogniserFramePixels;
            ++next;
            for (auto c : greedyDecode(reading.probabilities, reading.frames, classes)) {
                c.firstFrame += offset;
                c.lastFrame += offset;
                characters.push_back(std::move(c));
            }
            auto pieceScores = spaceScores(reading.probabilities, reading.frames, classes);
            pieceScores.resize(std::min<std::size_t>(pieceScores.size(), frames), 0.0f);
            scores.resize(offset, 0.0f);
            scores.insert(scores.end(), pieceScores.begin(), pieceScores.end());
        }
        // Detector noise (patterns, texture) reads as unsure characters; unread ink lowers
        // the confidence reported, not this test.
        const float sureness = lineConfidence(characters);
        const bool doubtful = sureness < settings.minimumConfidence;
        if (doubtful && (second == nullptr || sureness < settings.doubtfulConfidence ||
                         std::none_of(characters.begin(), characters.end(),
                                      [](const auto& c) { return isWideCharacter(c.text); }))) {
            continue;
        }
        FirstReading first{std::move(characters), {}, 0};
        first.unread =
            unreadCharacters(first.characters, inks[i], recogniserFramePixels, settings.unreadInk);
        first.text = trimmed(
            lineText(first.characters, inks[i], recogniserFramePixels, scores, settings.spaces));
        if (first.text.empty()) {
            continue;
        }
        TextLine line{first.text, confidenceWithUnread(first.characters, first.unread),
                      normalizedBounds(quads[i], photo.width, photo.height)};
        auto firstCharacter = characterIndices(codePoints(first.text), first);
        const int unread = first.unread;
        pending.push_back({std::move(first), std::move(line), i, std::nullopt, false, false,
                           inks[i], unread, std::move(firstCharacter), false, doubtful});
    }
    if (second != nullptr) {
        readAgain(pending, lines, *second, classes, settings.secondReading);
    }
    std::vector<TextLine> result;
    for (auto& p : pending) {
        if (!p.doubtful || p.confirmed) {
            result.push_back(std::move(p.line));
        }
    }
    return result;
}

} // namespace modaro::vision
