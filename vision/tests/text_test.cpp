#include "vision/archive_card_text.hpp"
#include "vision/photo_vision_error.hpp"
#include "vision/second_reading.hpp"
#include "vision/surname_ink.hpp"
#include "vision/text_detection.hpp"
#include "vision/text_reading.hpp"
#include "vision/text_recognition.hpp"

#include <array>
#include <cmath>
#include <gtest/gtest.h>
#include <stdexcept>

namespace modaro::vision {
namespace {

void expectBox(const Box& actual, const Box& expected) {
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(actual[i], expected[i], 1e-9) << "element " << i;
    }
}

TEST(CardRegions, ParsesArraysOfNumbersAndNamesEveryOtherShapeInvalid) {
    struct Case {
        std::string text;
        std::size_t regions; // 0: invalid
    };
    const Case cases[] = {
        {"[[0.1,0.6,0.35,0.2]]", 1},
        {"[[0.1,0.2,0.3]]", 1}, // valid as a whole; the region itself is skipped later
        {"[[]]", 1},
        {"[[0,0,1,1],[0,0,1,1],[0,0,1,1],[0,0,1,1]]", 4},
        {"[]", 0},
        {"[[0,0,1,1],[0,0,1,1],[0,0,1,1],[0,0,1,1],[0,0,1,1]]", 0},
        {R"({"x":[0,0,1,1]})", 0},
        {"[0.1,0.6,0.35,0.2]", 0},
        {R"([["0.1",0.6,0.35,0.2]])", 0},
        {"[[true,0.6,0.35,0.2]]", 0},
        {"[[0.1,null,0.35,0.2]]", 0},
        {"\"[[0,0,1,1]]\"", 0},
        {"[[0,0,1,1]]\xff", 0}, // not UTF-8
    };
    for (const auto& c : cases) {
        const auto parsed = parseCardRegions(c.text);
        if (c.regions == 0) {
            ASSERT_TRUE(std::holds_alternative<std::string>(parsed)) << c.text;
            EXPECT_EQ(std::get<std::string>(parsed), invalidCardRegions) << c.text;
        } else {
            ASSERT_TRUE(std::holds_alternative<CardRegions>(parsed)) << c.text;
            EXPECT_EQ(std::get<CardRegions>(parsed).size(), c.regions) << c.text;
        }
    }
}

TEST(CardRegions, TextThatIsNotJsonFailsWithTheParsersDescription) {
    for (const std::string text : {"", "[[0.1,0.2", "regions", "[[0.1 0.2]]"}) {
        const auto parsed = parseCardRegions(text);
        ASSERT_TRUE(std::holds_alternative<std::string>(parsed)) << text;
        EXPECT_NE(std::get<std::string>(parsed), invalidCardRegions) << text;
        EXPECT_NE(std::get<std::string>(parsed).find("parse error"), std::string::npos);
    }
}

TEST(CardRegions, CropsWholePixelsOfTheRegionClippedToThePhoto) {
    struct Case {
        std::vector<double> region;
        std::optional<PixelRect> pixels;
        Box clipped;
    };
    const Case cases[] = {
        {{0.1, 0.6, 0.35, 0.2}, PixelRect{420, 1680, 1470, 560}, {0.1, 0.6, 0.35, 0.2}},
        // Past the right edge: read as [0.8, 0.1, 0.2, 0.2].
        {{0.8, 0.1, 0.5, 0.2}, PixelRect{3360, 280, 840, 560}, {0.8, 0.1, 0.2, 0.2}},
        {{0.5, 0.9, 0.1, 1.0}, PixelRect{2100, 2520, 420, 280}, {0.5, 0.9, 0.1, 0.1}},
        // Fractions of pixels widen outwards.
        {{0.10001, 0.5, 0.1, 0.1}, PixelRect{420, 1400, 421, 280}, {0.10001, 0.5, 0.1, 0.1}},
        {{0, 0, 1, 1}, PixelRect{0, 0, 4200, 2800}, {0, 0, 1, 1}},
        // Skipped: wrong count, outside 0 to 1, under 16 x 16 pixels once clipped.
        {{0.1, 0.2, 0.3}, std::nullopt, {}},
        {{0.1, 0.2, 0.3, 0.4, 0.5}, std::nullopt, {}},
        {{-0.1, 0.2, 0.3, 0.4}, std::nullopt, {}},
        {{0.1, 0.2, 1.3, 0.4}, std::nullopt, {}},
        {{0.5, 0.5, 0.003, 0.5}, std::nullopt, {}},
        {{0.5, 0.995, 0.4, 0.4}, std::nullopt, {}},
        {{1, 1, 0.5, 0.5}, std::nullopt, {}},
    };
    for (const auto& c : cases) {
        const auto result = cardRegionCrop(c.region, 4200, 2800);
        ASSERT_EQ(result.has_value(), c.pixels.has_value()) << ::testing::PrintToString(c.region);
        if (result) {
            EXPECT_EQ(result->pixels, *c.pixels) << ::testing::PrintToString(c.region);
            expectBox(result->region, c.clipped);
        }
    }
}

TEST(CardRegions, LinesOfACropMapIntoTheRegion) {
    const auto lines = localize({{"王小明", 0.9f, {0.5, 0.5, 0.2, 0.1}}}, {0.1, 0.6, 0.35, 0.2});
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, "王小明");
    EXPECT_FLOAT_EQ(lines[0].confidence, 0.9f);
    expectBox(lines[0].box, {0.275, 0.7, 0.07, 0.02});
}

TEST(CardRegions, ReadsUsableRegionsInOrderAndSkipsOnesThatFail) {
    Bitmap photo{4200, 2800, std::vector<std::uint8_t>(4200 * 2800 * 3, 255)};
    std::vector<std::pair<int, int>> cropSizes;
    int calls = 0;
    const auto lines = archiveCardText(
        {{0.1, 0.6, 0.35, 0.2}, {0.1, 0.2, 0.3}, {0.5, 0.1, 0.2, 0.2}, {0, 0, 0.5, 0.5}}, photo,
        [&](const Bitmap& crop) -> std::vector<TextLine> {
            cropSizes.emplace_back(crop.width, crop.height);
            if (++calls == 2) {
                throw std::runtime_error("recogniser failed");
            }
            return {{"line " + std::to_string(calls), 0.8f, {0.5, 0.5, 0.2, 0.1}}};
        });
    EXPECT_EQ(cropSizes, (std::vector<std::pair<int, int>>{{1470, 560}, {840, 560}, {2100, 1400}}));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].text, "line 1");
    expectBox(lines[0].box, {0.275, 0.7, 0.07, 0.02});
    EXPECT_EQ(lines[1].text, "line 3");
    expectBox(lines[1].box, {0.25, 0.25, 0.1, 0.05});
}

TEST(TextLines, PrintExactlyTextConfidenceAndBox) {
    const auto json = textLinesJson({{"Wang Xiaoming", 0.75f, {0.1, 0.2, 0.3, 0.04}}});
    ASSERT_EQ(json.size(), 1u);
    EXPECT_EQ(json[0].size(), 3u);
    EXPECT_EQ(json[0]["text"], "Wang Xiaoming");
    EXPECT_FLOAT_EQ(json[0]["confidence"].get<float>(), 0.75f);
    EXPECT_EQ(json[0]["box"], nlohmann::json({0.1, 0.2, 0.3, 0.04}));
    EXPECT_EQ(textLinesJson({}).dump(), "[]");
}

// A probability map with the given value inside a rotated rectangle and 0 elsewhere.
TextProbabilityMap mapWithLine(double cx, double cy, double degrees, double halfWidth,
                               double halfHeight, float value) {
    TextProbabilityMap map{200, 120, std::vector<float>(200 * 120, 0.0f)};
    const double ax = std::cos(degrees * M_PI / 180), ay = std::sin(degrees * M_PI / 180);
    for (int y = 0; y < map.height; ++y) {
        for (int x = 0; x < map.width; ++x) {
            const double along = (x - cx) * ax + (y - cy) * ay;
            const double across = -(x - cx) * ay + (y - cy) * ax;
            if (std::abs(along) <= halfWidth && std::abs(across) <= halfHeight) {
                map.values[y * map.width + x] = value;
            }
        }
    }
    return map;
}

TEST(TextDetection, FitsRotatedLinesAndGrowsThemBack) {
    for (const double degrees : {0.0, 4.0, -6.0}) {
        const auto quads = findTextQuads(mapWithLine(100, 60, degrees, 60, 5, 0.9f));
        ASSERT_EQ(quads.size(), 1u) << degrees;
        const auto& q = quads[0];
        EXPECT_NEAR(q.centreX, 100, 1);
        EXPECT_NEAR(q.centreY, 60, 1);
        EXPECT_NEAR(std::atan2(q.axisY, q.axisX) * 180 / M_PI, degrees, 1.5);
        // Core about 120 x 10: offset = 1200 * 1.5 / 260, about 6.9 on every side.
        EXPECT_NEAR(q.width(), 120 + 2 * 6.9, 3);
        EXPECT_NEAR(q.height(), 10 + 2 * 6.9, 3);
    }
}

TEST(TextDetection, DropsUnsureAndThinRegions) {
    EXPECT_TRUE(findTextQuads(mapWithLine(100, 60, 0, 60, 5, 0.5f)).empty());   // mean below 0.6
    EXPECT_TRUE(findTextQuads(mapWithLine(100, 60, 0, 60, 0.8, 0.9f)).empty()); // too thin
    EXPECT_TRUE(findTextQuads(mapWithLine(100, 60, 0, 60, 5, 0.25f)).empty());
    EXPECT_TRUE(findTextQuads({}).empty());
}

TEST(TextDetection, ReadingOrderIsRowsTopDownThenLeftToRight) {
    auto at = [](double x, double y) {
        TextQuad q;
        q.centreX = x;
        q.centreY = y;
        q.halfWidth = 20;
        q.halfHeight = 10;
        return q;
    };
    // The right cell of the first row sits 4 pixels higher than the left one.
    const auto ordered = inReadingOrder({at(300, 100), at(100, 140), at(300, 56), at(100, 60)});
    ASSERT_EQ(ordered.size(), 4u);
    EXPECT_EQ(ordered[0].centreX, 100);
    EXPECT_EQ(ordered[1].centreY, 56);
    EXPECT_EQ(ordered[2].centreY, 100);
    EXPECT_EQ(ordered[3].centreY, 140);
}

TEST(TextDetection, PictureSizeKeepsTheLimitInMultiplesOf32) {
    EXPECT_EQ(detectionPictureSize(4200, 2800, 1600), std::make_pair(1600, 1056));
    EXPECT_EQ(detectionPictureSize(2800, 4200, 1600), std::make_pair(1056, 1600));
    EXPECT_EQ(detectionPictureSize(700, 500, 1600), std::make_pair(704, 512));
    EXPECT_EQ(detectionPictureSize(10, 5, 1600), std::make_pair(32, 32));
}

CharacterList letters() {
    return CharacterList::fromFileText("a\nb\n王\n明\n");
}

// One frame per class index (0 blank); probability 0.9 for the chosen class.
std::vector<float> frames(const std::vector<int>& best, std::size_t classes) {
    std::vector<float> p(best.size() * classes, 0.1f / static_cast<float>(classes));
    for (std::size_t f = 0; f < best.size(); ++f) {
        p[f * classes + best[f]] = 0.9f;
    }
    return p;
}

TEST(TextReading, GreedyDecodingMergesRepeatsAndDropsBlanks) {
    const auto list = letters();
    ASSERT_EQ(list.size(), 6u); // blank, a, b, 王, 明, space
    EXPECT_EQ(list.classes[5], " ");
    EXPECT_EQ(spaceScores(frames({0, 5}, 6), 2, list), (std::vector<float>{0.1f / 6, 0.9f}));
    const auto decoded = greedyDecode(frames({0, 1, 1, 0, 1, 2, 0, 5, 3, 3, 4}, 6), 11, list);
    std::string text;
    for (const auto& c : decoded) {
        text += c.text;
    }
    EXPECT_EQ(text, "aab 王明");
    ASSERT_EQ(decoded.size(), 6u);
    EXPECT_EQ(decoded[0].firstFrame, 1);
    EXPECT_EQ(decoded[0].lastFrame, 2);
    EXPECT_EQ(decoded[4].firstFrame, 8);
    EXPECT_EQ(decoded[4].lastFrame, 9);
    EXPECT_NEAR(lineConfidence(decoded), 0.9f, 1e-6);
    EXPECT_TRUE(greedyDecode(frames({1}, 6), 2, list).empty()); // too few probabilities
}

TEST(TextReading, ADecodedCharacterKeepsWhatElseTheRecogniserWeighedOverItsFrames) {
    const auto list = letters(); // blank, a, b, 王, 明, space
    // 王 over two frames, b weighed most on the second; a below the floor; neither the
    // blank nor the space counts, however likely.
    std::vector<float> p = {
        0.9f, 0.0f,   0.0f,  0.1f, 0.0f,  0.0f, // blank
        0.2f, 0.0f,   0.05f, 0.6f, 0.15f, 0.0f, // 王, with b and 明
        0.1f, 0.005f, 0.3f,  0.5f, 0.0f,  0.1f  // 王, with b
    };
    const auto decoded = greedyDecode(p, 3, list);
    ASSERT_EQ(decoded.size(), 1u);
    EXPECT_EQ(decoded[0].text, "王");
    EXPECT_EQ(decoded[0].weighed, (std::vector<std::string>{"b", "明"}));
}

// A 48-pixel-high white line with black ink over the given column ranges.
Bitmap inkedLine(int width, const std::vector<std::pair<int, int>>& inked) {
    Bitmap line{width, 48, std::vector<std::uint8_t>(width * 48 * 3, 250)};
    for (const auto& [from, to] : inked) {
        for (int y = 10; y < 38; ++y) {
            for (int x = from; x < to; ++x) {
                for (int c = 0; c < 3; ++c) {
                    line.rgb[(y * width + x) * 3 + c] = 20;
                }
            }
        }
    }
    return line;
}

// A 48-pixel-high line of dark vertical strokes 6 pixels wide, 20 apart, each edge a
// linear ramp `ramp` pixels wide from the ground to the ink (0: a hard edge).
Bitmap softStrokes(int ramp) {
    const int width = 200;
    Bitmap line{width, 48, std::vector<std::uint8_t>(width * 48 * 3, 250)};
    for (int x = 0; x < width; ++x) {
        const int fromStroke = std::abs((x % 20) - 10); // 0 at a stroke's middle
        const double inside = ramp == 0
                                  ? (fromStroke < 3 ? 1.0 : 0.0)
                                  : std::clamp((3.0 + ramp / 2.0 - fromStroke) / ramp, 0.0, 1.0);
        const auto value = static_cast<std::uint8_t>(std::lround(250 - 230 * inside));
        for (int y = 10; y < 38; ++y) {
            for (int c = 0; c < 3; ++c) {
                line.rgb[(y * width + x) * 3 + c] = value;
            }
        }
    }
    return line;
}

TEST(TextReading, StrokeBlurTellsSoftStrokesFromCrispOnesAndSharpeningSteepensThem) {
    const SecondReadingRules rules;
    const double crisp = strokeBlur(softStrokes(0));
    const double soft = strokeBlur(softStrokes(4));
    EXPECT_LT(crisp, 0.1);
    EXPECT_GE(soft, rules.blurredStrokes);
    EXPECT_LT(strokeBlur(sharpened(softStrokes(4), rules.sharpenSigma, 2 * rules.sharpenAmount)),
              soft);
    EXPECT_EQ(strokeBlur(Bitmap{10, 10, std::vector<std::uint8_t>(300, 128)}), 0); // no ink
    EXPECT_EQ(strokeBlur(Bitmap{}), 0);
}

TEST(TextReading, SharpeningLeavesFlatGroundAloneAndSaturatesAtBlackAndWhite) {
    const Bitmap flat{12, 8, std::vector<std::uint8_t>(12 * 8 * 3, 128)};
    EXPECT_EQ(sharpened(flat, 1.0, 3.0).rgb, flat.rgb);
    // A hard edge from 10 to 245, sharpened strongly: the dark side's edge goes to 0 and the
    // light side's to 255, with no wrap-around past either end.
    Bitmap edge{12, 4, {}};
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 12; ++x) {
            for (int c = 0; c < 3; ++c) {
                edge.rgb.push_back(x < 6 ? 10 : 245);
            }
        }
    }
    const Bitmap steep = sharpened(edge, 1.0, 3.0);
    ASSERT_EQ(steep.rgb.size(), edge.rgb.size());
    EXPECT_EQ(steep.at(5, 1, 0), 0);
    EXPECT_EQ(steep.at(6, 1, 0), 255);
    EXPECT_EQ(steep.at(0, 1, 0), 10); // far from the edge: unchanged
    EXPECT_EQ(steep.at(11, 1, 0), 245);
}

TEST(TextReading, SpacesComeFromTheSpaceScoreAndFromGapsWiderThanGlyphsAllow) {
    // Five glyphs 16 pixels wide, 28 high; gaps of 3, 12, 3 and 30 pixels (0.11, 0.43,
    // 0.11 and 1.07 of the height).
    const auto ink =
        inkProfile(inkedLine(136, {{0, 16}, {19, 35}, {47, 63}, {66, 82}, {112, 128}}));
    EXPECT_EQ(ink.textHeight, 28);
    const int framesAt[] = {1, 3, 6, 9, 14}; // a frame inside each glyph
    struct Case {
        std::vector<std::string> characters;
        float scoreInSecondGap; // the space probability at frame 4
        std::string expected;
    };
    const Case cases[] = {
        // Narrow pairs: the gaps alone need 0.6 of the height (only the last gap).
        {{"a", "b", "a", "b", "a"}, 0.0f, "abab a"},
        // ... a likely space score is enough; a possible one needs a gap of 0.22 too.
        {{"a", "b", "a", "b", "a"}, 0.3f, "ab ab a"},
        {{"a", "b", "a", "b", "a"}, 0.01f, "ab ab a"},
        {{"a", "b", "a", "b", "a"}, 0.001f, "abab a"},
        // Wide beside narrow: gaps of 0.25 of the height.
        {{"王", "明", "a", "b", "a"}, 0.0f, "王明 ab a"},
        {{"a", "b", "王", "明", "a"}, 0.0f, "ab 王明 a"},
        // Two wide characters: a whole height, whatever the score.
        {{"王", "明", "王", "明", "王"}, 0.3f, "王明王明 王"},
        // A space the recogniser emitted is kept and not doubled.
        {{"a", "b", " ", "b", "a"}, 0.0f, "ab b a"},
    };
    for (const auto& c : cases) {
        std::vector<DecodedCharacter> decoded;
        for (std::size_t i = 0; i < c.characters.size(); ++i) {
            decoded.push_back({c.characters[i], framesAt[i], framesAt[i], 0.9f});
        }
        std::vector<float> scores(17, 0.0f);
        scores[4] = c.scoreInSecondGap;
        EXPECT_EQ(lineText(decoded, ink, 8, scores), c.expected) << c.expected;
    }
    EXPECT_EQ(lineText({{"a", 9, 9, 0.9f}, {" ", 11, 11, 0.9f}, {"b", 14, 14, 0.9f}}, ink, 8, {}),
              "a b");
}

TEST(TextReading, InkIsTheRarerSideSoLightTextOnDarkCounts) {
    Bitmap line = inkedLine(40, {{10, 20}});
    for (auto& v : line.rgb) {
        v = static_cast<std::uint8_t>(255 - v);
    }
    const auto ink = inkProfile(line);
    EXPECT_EQ(ink.textHeight, 28);
    EXPECT_EQ(ink.columnInk[15], 28);
    EXPECT_EQ(ink.columnInk[5], 0);
    EXPECT_TRUE(isWideCharacter("陳"));
    EXPECT_TRUE(isWideCharacter("："));
    EXPECT_FALSE(isWideCharacter("W"));
    EXPECT_FALSE(isWideCharacter("é"));
}

TEST(TextReading, InkNoCharacterWasEmittedForCountsAsUnreadCharacters) {
    // Three wide glyphs 26 pixels wide (the text is 28 high) and a thin mark at the end,
    // such as a table's rule; the recogniser emits a character at each glyph's middle
    // frame (1, 5 and 9) or leaves it to the blank.
    const auto ink = inkProfile(inkedLine(120, {{0, 26}, {30, 56}, {60, 86}, {110, 112}}));
    struct Case {
        std::vector<int> emittedAt;
        int unread;
    };
    const Case cases[] = {
        {{1, 5, 9}, 0}, {{5, 9}, 1}, // the surname of "吳家豪" given to the blank
        {{1, 9}, 1},    {{1}, 2},    // two glyphs with a narrow gap between them
        {{}, 3},
    };
    for (const auto& c : cases) {
        std::vector<DecodedCharacter> decoded;
        for (const int frame : c.emittedAt) {
            decoded.push_back({"家", frame, frame, 1.0f});
        }
        EXPECT_EQ(unreadCharacters(decoded, ink, 8), c.unread)
            << ::testing::PrintToString(c.emittedAt);
    }
    // Narrow glyphs 12 wide with gaps of 3, each emitted: nothing unread; a narrow
    // character's cell does not take in a wide glyph's ink beside it.
    const auto narrow = inkProfile(inkedLine(80, {{0, 12}, {15, 27}, {30, 42}}));
    EXPECT_EQ(unreadCharacters({{"a", 0, 0, 1}, {"b", 2, 2, 1}, {"c", 4, 4, 1}}, narrow, 8), 0);
    const auto mixed = inkProfile(inkedLine(80, {{0, 12}, {20, 46}}));
    EXPECT_EQ(unreadCharacters({{"a", 0, 0, 1}}, mixed, 8), 1);
    EXPECT_EQ(unreadCharacters({{"a", 0, 0, 1}}, InkProfile{{0, 5, 5}, 0}, 8), 0);
    // A space emitted over the ink of a character the recogniser cannot name ("15 饒家豪"
    // read as "15 家豪") explains none of it.
    EXPECT_EQ(unreadCharacters({{"1", 0, 0, 1}, {" ", 4, 4, 1}, {"家", 9, 9, 1}}, mixed, 8), 1);
}

TEST(TextReading, UnreadInkLowersTheConfidenceByTheShareOfCharactersNamed) {
    const std::vector<DecodedCharacter> read{
        {"家", 5, 5, 1.0f}, {" ", 7, 7, 0.5f}, {"豪", 9, 9, 1.0f}};
    EXPECT_FLOAT_EQ(confidenceWithUnread({read[0], read[2]}, 0), 1.0f);
    EXPECT_FLOAT_EQ(confidenceWithUnread({read[0], read[2]}, 1), 2.0f / 3.0f);
    // Spaces are no characters of the line's ink.
    EXPECT_FLOAT_EQ(confidenceWithUnread(read, 2), lineConfidence(read) * 0.5f);
    EXPECT_FLOAT_EQ(confidenceWithUnread({}, 1), 0.0f);
}

TEST(SecondReading, LinesWithUnreadInkUnsureWideCharactersOrTraditionalChineseAreReadAgain) {
    struct Case {
        std::vector<DecodedCharacter> characters;
        int unread;
        LineScript script;
        bool wanted;
    };
    const std::vector<DecodedCharacter> sure{{"章", 1, 1, 0.98f}, {"廷", 5, 5, 0.99f}};
    const Case cases[] = {
        {{{"家", 5, 5, 1.0f}, {"豪", 9, 9, 1.0f}}, 1, LineScript::other, true},
        {{{"虚", 1, 1, 0.7f}, {"家", 5, 5, 1.0f}}, 0, LineScript::other, true},
        {{{"王", 1, 1, 0.98f}, {"明", 5, 5, 0.95f}}, 0, LineScript::other, false},
        // Unsure Latin letters and digits are the first recogniser's to keep.
        {{{"W", 1, 1, 0.5f}, {"1", 3, 3, 0.4f}}, 0, LineScript::other, false},
        // A Traditional line may hold a sure look-alike (韋 read as 章): read again...
        {sure, 0, LineScript::traditional, true},
        {sure, 0, LineScript::leaningTraditional, true},
        // ... unless it holds no Chinese.
        {{{"7", 1, 1, 0.99f}}, 0, LineScript::traditional, false},
        // 隧 is the first's sure reading of 隊, which a Traditional row on a page mostly
        // Simplified holds too.
        {{{"舞", 1, 1, 0.99f}, {"蹈", 3, 3, 0.99f}, {"隧", 5, 5, 0.99f}},
         0,
         LineScript::other,
         true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(wantsSecondReading({c.characters, "", c.unread, c.script}), c.wanted)
            << c.characters[0].text << " " << static_cast<int>(c.script);
    }
}

TEST(SecondReading, TakesOnlyWhatTheFirstCouldNotHaveRead) {
    // The first recogniser's dictionary: everything but the surnames 吳, 盧 and 錢, and 滲.
    const auto inFirst = [](const std::string& c) {
        return c != "吳" && c != "盧" && c != "錢" && c != "滲";
    };
    struct Case {
        std::string firstText;
        int unread;
        std::string secondText;
        float secondConfidence;
        std::string expected;
        int taken;
        int stillUnread;
    };
    const Case cases[] = {
        // A surname given to the blank comes from the second reading...
        {"家豪", 1, "吳家豪", 0.85f, "吳家豪", 1, 0},
        // ... but not the second's misreading of characters the first did read.
        {"家豪", 1, "錢家吝", 0.8f, "錢家豪", 1, 0},
        {"3 家豪 Wu Chia-hao", 1, "3 吳家豪 Wu Chia-ha0", 0.8f, "3 吳家豪 Wu Chia-hao", 1, 0},
        // A look-alike the first read in place of a character it cannot name.
        {"虚家豪", 0, "盧家豪", 0.8f, "盧家豪", 1, 0},
        {"3 虚家豪 高一甲班", 0, "3 盧家豪 高一甲班", 0.7f, "3 盧家豪 高一甲班", 1, 0},
        // Unread ink filled by a character the first knows (one per unread character).
        {"家豪", 1, "塗家豪", 0.8f, "塗家豪", 1, 0},
        {"家豪", 1, "塗塗家豪", 0.8f, "塗家豪", 1, 0},
        // Nothing to take: the first stands, its unread ink still unread.
        {"家豪", 1, "家豪", 0.9f, "家豪", 0, 1},
        {"家豪", 1, "|家豪", 0.9f, "家豪", 0, 1},
        {"4 家豪", 1, "4鍾家豪", 0.9f, "4 鍾家豪", 1, 0}, // the space stays a space
        // The second dropped a character the first read: the two still align on the
        // characters they share.
        {"詩涵", 1, "饒詩", 0.8f, "饒詩涵", 1, 0},
        // A surname the first read stays where the second read a character that is none
        // (滲, which the first cannot name); it gives way to a surname (盧).
        {"馮聖", 1, "滲聖傑", 0.65f, "馮聖傑", 1, 0},
        {"虚聖", 1, "盧聖傑", 0.65f, "盧聖傑", 2, 0},
        {"陳聖", 1, "盧聖傑", 0.65f, "盧聖傑", 2, 0},
        {"3 馮聖 Feng", 1, "3 滲聖 Feng", 0.65f, "3 馮聖 Feng", 0, 1},
        {"虚家豪", 0, "盧家豪", 0.45f, "虚家豪", 0, 0}, // the second is unsure
        // Every character known and nothing unread: a Simplified line read by a
        // Traditional recogniser, or Latin letters, stay as the first read them.
        {"张伟", 0, "張偉", 0.95f, "张伟", 0, 0},
        {"Emily Johnson", 0, "Emily Jobnson", 0.95f, "Emily Johnson", 0, 0},
        {"王小明", 0, "", 0.95f, "王小明", 0, 0},
    };
    for (const auto& c : cases) {
        const auto combined = combineReadings({{}, c.firstText, c.unread, LineScript::other},
                                              {c.secondText, c.secondConfidence, {}}, inFirst);
        EXPECT_EQ(combined.text, c.expected) << c.firstText << " / " << c.secondText;
        EXPECT_EQ(combined.taken, c.taken) << c.firstText << " / " << c.secondText;
        EXPECT_EQ(combined.stillUnread, c.stillUnread) << c.firstText << " / " << c.secondText;
    }
    // Each character of the text stands on the first's character it was read over: the
    // surname filled in stands on none, the given name on the first's own.
    const FirstReading first{{{"家", 6, 6, 0.99f}, {"章", 9, 9, 0.99f}}, "家章", 1};
    struct Standing {
        std::string secondText;
        std::string expected;
        std::vector<int> firstCharacter;
    };
    const Standing standings[] = {
        {"吳家章", "吳家章", {-1, 0, 1}},
        {"吳家韋", "吳家章", {-1, 0, 1}},
        {"家章", "家章", {0, 1}}, // nothing taken
    };
    for (const auto& c : standings) {
        const auto combined = combineReadings(first, {c.secondText, 0.9f, {}}, inFirst);
        EXPECT_EQ(combined.text, c.expected) << c.secondText;
        EXPECT_EQ(combined.firstCharacter, c.firstCharacter) << c.secondText;
    }
}

TEST(SecondReading, UnreadInkTakesASureCharacterFromAnUnsureSecondReading) {
    const auto inFirst = [](const std::string& c) {
        return c != "鄒";
    };
    struct Case {
        std::string firstText;
        int unread;
        SecondReader::Reading second;
        std::string expected;
    };
    const Case cases[] = {
        // The surname, sure of itself, in a line the second read poorly as a whole.
        {"慧敏", 1, {"鄒莫敏", 0.30f, {0.97f, 0.5f, 0.99f}}, "鄒慧敏"},
        // Not an unsure character, nor from a line read far too poorly, nor into a line
        // the first read no Chinese in, nor without unread ink.
        {"慧敏", 1, {"鄒莫敏", 0.30f, {0.80f, 0.5f, 0.99f}}, "慧敏"},
        {"慧敏", 1, {"鄒莫敏", 0.20f, {0.97f, 0.5f, 0.99f}}, "慧敏"},
        {"7", 1, {"條~", 0.46f, {0.96f, 0.91f}}, "7"},
        {"慧敏", 0, {"鄒莫敏", 0.30f, {0.97f, 0.5f, 0.99f}}, "慧敏"},
        // Character confidences that do not match the text count as the line's.
        {"慧敏", 1, {"鄒莫敏", 0.30f, {0.97f, 0.99f}}, "慧敏"},
    };
    for (const auto& c : cases) {
        const auto combined =
            combineReadings({{}, c.firstText, c.unread, LineScript::other}, c.second, inFirst);
        EXPECT_EQ(combined.text, c.expected)
            << c.firstText << " / " << c.second.text << " " << c.second.confidence;
    }
}

// The second reader's scripts for the characters of these tests.
Script scriptOf(const std::string& c) {
    static const std::string traditional = "吳蔣張偉陳國組隊蘭寶實傳籃",
                             simplified = "吴蒋张伟陈国组队兰萧贞篮";
    if (traditional.find(c) != std::string::npos) {
        return Script::traditional;
    }
    if (simplified.find(c) != std::string::npos) {
        return Script::simplified;
    }
    return c == "虚" ? Script::unknown : Script::shared;
}

TEST(SecondReading, ALineIsTraditionalByItsOwnCharactersOrByItsPages) {
    struct Case {
        std::string line;
        ScriptCount page;
        LineScript script;
    };
    const Case cases[] = {
        {"2 陳志強 國中二年級", {0, 9}, LineScript::traditional},
        {"1 吴家豪", {12, 3}, LineScript::traditional}, // a surname read in its Simplified form
        {"萧淑贞", {31, 11}, LineScript::traditional},  // however many such forms
        {"1 吴家豪", {3, 12}, LineScript::other},       // a Simplified page
        {"1 吴家豪", {0, 0}, LineScript::other},
        // A page of Simplified and Traditional rows: a line goes by its own characters.
        {"5 张伟 Zhang Wei 模特组", {20, 17}, LineScript::other},
        {"喻秀兰", {20, 17}, LineScript::leaningTraditional},
        {"吴家豪", {2, 3}, LineScript::leaningTraditional},
        {"王小明", {12, 3}, LineScript::traditional}, // nothing in the line says otherwise
        // A card read as 白鸿文 / 化妆組 / 編号: Traditional-only characters weigh double.
        {"张國", {0, 0}, LineScript::traditional},
        {"吴家豪", {1, 3}, LineScript::other},
        {"Emily Johnson", {0, 0}, LineScript::other},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(lineScript(scriptCount(c.line, scriptOf), c.page), c.script) << c.line;
    }
    const auto count = scriptCount("陳偉 张 家 A", scriptOf);
    EXPECT_EQ(count.traditional, 2);
    EXPECT_EQ(count.simplified, 1);
}

// The first reading of a line: each character but spaces at the probability given (in
// order; 0.99 past the list's end).
FirstReading firstReading(const std::string& text, LineScript script,
                          const std::vector<float>& probabilities = {}) {
    FirstReading first{{}, text, 0, script};
    for (const auto& c : codePoints(text)) {
        if (c != " ") {
            const std::size_t k = first.characters.size();
            first.characters.push_back(
                {c, 0, 0, k < probabilities.size() ? probabilities[k] : 0.99f});
        }
    }
    return first;
}

// The first reading with the characters weighed beside its `index`th character.
FirstReading weighing(FirstReading first, std::size_t index, std::vector<std::string> weighed) {
    first.characters.at(index).weighed = std::move(weighed);
    return first;
}

FirstReading onPageHoldingTraditional(FirstReading first) {
    first.pageHoldsTraditional = true;
    return first;
}

TEST(SecondReading, ATraditionalLineTakesTraditionalFormsForSimplifiedOnes) {
    const auto inFirst = [](const std::string& c) {
        return c != "吳" && c != "蔣" && c != "隊";
    };
    constexpr auto traditional = LineScript::traditional;
    constexpr auto leaning = LineScript::leaningTraditional;
    constexpr auto other = LineScript::other;
    struct Case {
        FirstReading first;
        SecondReader::Reading second;
        std::string expected;
    };
    const Case cases[] = {
        {firstReading("1 吴家豪", traditional), {"1 吳家豪", 0.9f, {}}, "1 吳家豪"},
        // the second left out the space
        {firstReading("1 吴家豪", traditional), {"1吳家豪", 0.9f, {}}, "1 吳家豪"},
        // the second's look-alike, still Traditional
        {firstReading("7 蒋家豪", traditional), {"7 將家豪", 0.9f, {}}, "7 將家豪"},
        // Outside Traditional lines a sure Simplified form stays; an unsure one gives way to
        // a character the first cannot name.
        {firstReading("1 吴家豪", other), {"1 吳家豪", 0.9f, {}}, "1 吴家豪"},
        {firstReading("1 吴家豪", other, {1.0f, 0.8f}), {"1 吳家豪", 0.9f, {}}, "1 吳家豪"},
        // a Simplified line keeps its forms...
        {firstReading("5 张伟", other), {"5 張偉", 0.9f, {}}, "5 张伟"},
        // ... but on a page holding Traditional-only characters, one the first was unsure
        // of gives way to the Traditional form it weighed, where the second is sure of it
        {onPageHoldingTraditional(
             weighing(firstReading("5 张伟", other, {0.99f, 0.8f}), 1, {"張"})),
         {"5 張偉", 0.9f, {0.99f, 0.99f, 0.97f}},
         "5 張伟"},
        {weighing(firstReading("5 张伟", other, {0.99f, 0.8f}), 1, {"張"}),
         {"5 張偉", 0.9f, {0.99f, 0.99f, 0.97f}},
         "5 张伟"},
        {onPageHoldingTraditional(
             weighing(firstReading("5 张伟", other, {0.99f, 0.8f}), 1, {"涨"})),
         {"5 張偉", 0.9f, {0.99f, 0.99f, 0.97f}},
         "5 张伟"},
        {onPageHoldingTraditional(
             weighing(firstReading("5 张伟", other, {0.99f, 0.8f}), 1, {"張"})),
         {"5 張偉", 0.9f, {0.99f, 0.9f, 0.97f}},
         "5 张伟"},
        {firstReading("5 张伟", traditional), {"5 张偉", 0.9f, {}}, "5 张偉"},
        // only Simplified-only characters give way...
        {firstReading("3 虚家豪", traditional), {"3 虛家豪", 0.9f, {}}, "3 虚家豪"},
        // ... and only to a known character
        {firstReading("3 陈家豪", traditional), {"3 虚家豪", 0.9f, {}}, "3 陈家豪"},
        // On a page of both scripts, a Simplified row's forms the first was sure of stay,
        // even for a Traditional form the first cannot name; unsure ones give way.
        {firstReading("喻秀兰", leaning), {"喻秀蘭", 0.86f, {}}, "喻秀兰"},
        {firstReading("舞蹈队", leaning), {"舞蹈隊", 0.92f, {}}, "舞蹈队"},
        {firstReading("喻秀兰", leaning, {1.0f, 1.0f, 0.6f}), {"喻秀蘭", 0.86f, {}}, "喻秀蘭"},
        {firstReading("舞蹈隊", traditional), {"舞蹈隊", 0.92f, {}}, "舞蹈隊"},
        // A character the first was unsure of gives way to one the second is sure of, in a
        // Traditional line only.
        {weighing(firstReading("吴實儀", traditional, {0.89f, 0.52f, 0.87f}), 1, {"寶", "宝"}),
         {"吳寶儀", 0.9f, {0.98f, 0.99f, 0.99f}},
         "吳寶儀"},
        // ... and the first weighed it there: it gave 轉 nothing where it read 團.
        {weighing(firstReading("合唱團", traditional, {0.99f, 0.99f, 0.87f}), 2, {"团", "围"}),
         {"合唱轉", 0.91f, {0.99f, 0.99f, 0.98f}},
         "合唱團"},
        {firstReading("吴實儀", traditional, {0.89f, 0.52f, 0.87f}),
         {"吳寶儀", 0.9f, {0.98f, 0.99f, 0.99f}},
         "吳實儀"},
        {firstReading("傅嘉慧", traditional, {0.69f, 1.0f, 1.0f}),
         {"傳嘉慧", 0.76f, {0.94f, 0.99f, 0.97f}},
         "傅嘉慧"},
        {weighing(firstReading("實儀", other, {0.52f, 0.87f}), 0, {"寶"}),
         {"寶儀", 0.9f, {0.99f, 0.99f}},
         "實儀"},
        // A row the second read poorly as a whole (its names) still gives what it is sure
        // of in a Traditional line: 籃 and 隊, not 違 for 章.
        {firstReading("2 巫章廷篮球隧", traditional, {1.0f, 0.99f, 0.87f, 0.94f, 0.64f}),
         {"2紗違往 籃球隊", 0.45f, {0.98f, 0.85f, 0.69f, 0.79f, 0.99f, 0.99f, 0.99f}},
         "2 巫章廷籃球隊"},
        {firstReading("2 巫章廷篮球隧", other, {1.0f, 0.99f, 0.87f, 0.94f, 0.64f}),
         {"2紗違往 籃球隊", 0.45f, {0.98f, 0.85f, 0.69f, 0.79f, 0.99f, 0.99f, 0.99f}},
         "2 巫章廷篮球隧"},
        {weighing(firstReading("實儀", traditional, {0.95f, 0.87f}), 0, {"寶"}),
         {"寶儀", 0.9f, {0.99f, 0.99f}},
         "實儀"},
        // A name starts with the surname the second weighed beside its look-alike...
        {firstReading("7 蒋家豪", traditional),
         {"7 將家豪", 0.9f, {0.9f, 0.8f, 0.9f, 0.9f}, {{}, {"蔣", "有"}, {}, {}}},
         "7 蔣家豪"},
        // ... where the second's own character is no surname (陳, not 陣)...
        {firstReading("陈家豪", traditional),
         {"陳家豪", 0.9f, {0.9f, 0.9f, 0.9f}, {{"陣"}, {}, {}}},
         "陳家豪"},
        // ... and only at the start of a name: 舞蹈隊's second character is no surname.
        {firstReading("舞蹈隧", traditional),
         {"舞蹈隊", 0.9f, {0.9f, 0.9f, 0.9f}, {{}, {}, {"吳"}}},
         "舞蹈隊"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(combineReadings(c.first, c.second, inFirst, {}, scriptOf).text, c.expected)
            << c.first.text << " / " << c.second.text;
    }
}

TEST(SecondReading, WhatEitherReaderWeighedLinesTheReadingsUpAndBoundsTheSurnamesTaken) {
    const auto inFirst = [](const std::string& c) {
        return c != "隊" && c != "蔣";
    };
    constexpr auto traditional = LineScript::traditional;
    auto unreadSurname = firstReading("于文", traditional);
    unreadSurname.unread = 1;
    struct Case {
        FirstReading first;
        SecondReader::Reading second;
        std::string expected;
    };
    const Case cases[] = {
        // 鴻 is the unread ink, not 于: the second weighed 于 for its 於, or the first 於
        // for its 于, so the two stand for each other.
        {unreadSurname, {"於鴻文", 0.79f, {0.98f, 0.93f, 0.99f}, {{"于", "和"}, {}, {}}}, "于鴻文"},
        {weighing(unreadSurname, 0, {"於"}), {"於鴻文", 0.79f, {0.98f, 0.93f, 0.99f}}, "于鴻文"},
        // A surname the second weighed at a name's start comes in only where the first
        // weighed it too, or cannot name it: 籃, which the first read as 篮, stays 籃.
        {weighing(firstReading("篮球隧", traditional, {0.95f}), 0, {"籃"}),
         {"籃球隊", 0.93f, {0.99f, 0.99f, 0.99f}, {{"侯"}, {}, {}}},
         "籃球隊"},
        {weighing(firstReading("篮球隧", traditional, {0.95f}), 0, {"籃", "侯"}),
         {"籃球隊", 0.93f, {0.99f, 0.99f, 0.99f}, {{"侯"}, {}, {}}},
         "侯球隊"},
        {weighing(firstReading("蒋家豪", traditional, {0.95f}), 0, {"将"}),
         {"將家豪", 0.9f, {0.9f, 0.9f, 0.9f}, {{"蔣"}, {}, {}}},
         "蔣家豪"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(combineReadings(c.first, c.second, inFirst, {}, scriptOf).text, c.expected)
            << c.first.text << " / " << c.second.text;
    }
}

TEST(SecondReading, ANameStartsWithASurnameTheSecondWeighed) {
    struct Case {
        std::string chosen;
        std::vector<std::string> alternatives;
        std::string firstRead;
        std::string expected;
    };
    const Case cases[] = {
        {"將", {"蔣", "有"}, "", "蔣"},
        {"將", {"有", "蔣"}, "", "蔣"}, // the first surname weighed, however far down
        {"將", {"有", "允"}, "", "將"}, // none weighed
        {"陳", {"陣", "蔣"}, "", "陳"}, // the second read a surname
        {"將", {"蔣"}, "林", "將"},     // the first read one
        {"將", {}, "", "將"},
        {"塗", {"凃", "涂"}, "", "塗"}, // 塗 is a surname too
    };
    for (const auto& c : cases) {
        EXPECT_EQ(nameInitial(c.chosen, c.alternatives, c.firstRead), c.expected) << c.chosen;
    }
    for (const std::string surname : {"陳", "陈", "蔣", "蒋", "龔", "凃", "歐", "鍾", "鐘"}) {
        EXPECT_TRUE(isCommonSurname(surname)) << surname;
    }
    for (const std::string other : {"將", "有", "舞", "", "a", "陈林"}) {
        EXPECT_FALSE(isCommonSurname(other)) << other;
    }
}

TEST(SecondReading, OnlyBlurredTraditionalLinesAreReadSharpened) {
    const struct {
        LineScript script;
        double blur;
        bool sharpened;
    } cases[] = {
        {LineScript::traditional, 1.2, true},
        {LineScript::leaningTraditional, 0.8, true},
        {LineScript::traditional, 0.79, false}, // crisp enough
        {LineScript::other, 2.0, false},        // a Simplified or English line stays as it is
    };
    for (const auto& c : cases) {
        EXPECT_EQ(readsSharpened(c.script, c.blur), c.sharpened)
            << static_cast<int>(c.script) << " " << c.blur;
    }
}

TEST(SecondReading, ASmallerReadingOnlyWhereItCouldChangeTheLine) {
    const auto inFirst = [](const std::string& c) {
        return c != "吳" && c != "盧";
    };
    struct Case {
        std::string firstText;
        int unread;
        std::string secondText;
        float secondConfidence;
        bool wanted;
    };
    const Case cases[] = {
        {"家豪", 1, "吳家豪", 0.8f, true},                     // ink the first left unread
        {"家豪", 1, "吳家豪", 0.92f, false},                   // ... but the second read well
        {"虚家豪 舞蹈队", 0, "家豪 舞蹈隊", 0.8f, true},       // the second dropped a character
        {"吴家豪", 0, "吳家景", 0.7f, true},                   // they disagree on 豪
        {"王小明 三年二班", 0, "王小明三年二班", 0.8f, false}, // they agree
        {"3 林美玲 Lin Mei-ling", 0, "3林美玲 Lin Mel-ling", 0.6f, false}, // on all Chinese
    };
    for (const auto& c : cases) {
        const FirstReading first{{}, c.firstText, c.unread, LineScript::traditional};
        const SecondReader::Reading second{c.secondText, c.secondConfidence, {}, {}};
        EXPECT_EQ(wantsSmallerReading(first, second, combineReadings(first, second, inFirst)),
                  c.wanted)
            << c.firstText << " / " << c.secondText;
    }
}

TEST(SurnameInk, LookAlikesAreSurnamesThatDifferInARadical) {
    struct Case {
        std::string read;
        std::vector<std::string> surnames;
    };
    const Case cases[] = {
        {"將", {"蔣"}}, {"章", {"韋"}},       {"慮", {"盧"}}, {"冀", {"龔"}}, {"涂", {"凃"}},
        {"凃", {}},     {"塗", {"凃", "涂"}}, {"鏈", {"鍾"}}, {"鐘", {}},     {"陳", {}},
        {"蔣", {}},     {"将", {}},           {"將將", {}},   {"洗", {"冼"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(surnameLookAlikes(c.read), c.surnames) << c.read;
    }
    // In a Traditional line, also the surname whose Simplified form the first reads for it.
    const Case traditional[] = {
        {"龚", {"龔"}}, {"蒋", {"蔣"}}, {"將", {"蔣"}}, {"陈", {}}, {"龔", {}},
    };
    for (const auto& c : traditional) {
        EXPECT_EQ(surnameLookAlikes(c.read, true), c.surnames) << c.read;
    }
    EXPECT_TRUE(surnameLookAlikes("龚").empty());
}

// A picture `width` x 40 of white ground with dark rectangles (left, top, right, bottom).
Bitmap inkPicture(int width, const std::vector<std::array<int, 4>>& strokes) {
    Bitmap picture{width, 40,
                   std::vector<std::uint8_t>(static_cast<std::size_t>(width) * 40 * 3, 250)};
    for (const auto& [left, top, right, bottom] : strokes) {
        for (int y = top; y < bottom; ++y) {
            for (int x = left; x < right; ++x) {
                for (int c = 0; c < 3; ++c) {
                    picture.rgb[(static_cast<std::size_t>(y) * width + x) * 3 + c] = 30;
                }
            }
        }
    }
    return picture;
}

TEST(SurnameInk, InkIsStretchedOverTheGridAndComparedByShape) {
    // An L: a bar down the left and one along the bottom, 20 px left of the columns asked.
    const auto ell = inkPicture(80, {{25, 5, 30, 35}, {25, 30, 55, 35}});
    const auto ink = glyphInk(ell, 20, 60);
    ASSERT_EQ(ink.side, glyphInkSide);
    const auto at = [&](int x, int y) {
        return ink.values[static_cast<std::size_t>(y) * ink.side + x];
    };
    EXPECT_GT(at(1, 16), 0.8f);                // the box starts at the ink: left bar
    EXPECT_GT(at(16, glyphInkSide - 2), 0.8f); // bottom bar
    EXPECT_LT(at(glyphInkSide - 4, 4), 0.05f); // nothing top right
    // The same shape at another size and place matches; another shape does not.
    const auto small = glyphInk(inkPicture(40, {{2, 10, 5, 30}, {2, 27, 20, 30}}), 0, 40);
    const auto tee = glyphInk(inkPicture(80, {{25, 5, 55, 10}, {38, 5, 43, 35}}), 0, 80);
    EXPECT_GT(inkSimilarity(ink, small), 0.9);
    EXPECT_LT(inkSimilarity(ink, tee), 0.3);
    // No ink, or too little contrast to tell ink from ground.
    EXPECT_TRUE(glyphInk(inkPicture(40, {}), 0, 40).empty());
    EXPECT_TRUE(glyphInk(ell, 60, 80).empty());
    EXPECT_EQ(inkSimilarity({}, ink), -1);
}

// Three glyphs' ink: an L, a T and a plus.
struct Shapes {
    GlyphInk ell, tee, plus;
};
Shapes threeShapes() {
    return {glyphInk(inkPicture(40, {{5, 5, 10, 35}, {5, 30, 35, 35}}), 0, 40),
            glyphInk(inkPicture(40, {{5, 5, 35, 10}, {18, 5, 23, 35}}), 0, 40),
            glyphInk(inkPicture(40, {{5, 18, 35, 23}, {18, 5, 23, 35}}), 0, 40)};
}

TEST(SurnameInk, ALookAlikeIsTakenOnlyWhereItsGlyphsMatchClearlyBetter) {
    const auto [ell, tee, plus] = threeShapes();
    // 蔣 drawn as an L, 將 as a T (two styles each: the best counts).
    const auto glyphs = [&](const std::string& c) -> std::vector<GlyphInk> {
        if (c == "蔣") {
            return {plus, ell};
        }
        if (c == "將" || c == "章") {
            return {tee};
        }
        return {};
    };
    EXPECT_EQ(surnameByInk("將", ell, glyphs), "蔣");
    EXPECT_EQ(surnameByInk("將", tee, glyphs), "將");
    // Within the margin, the character read stays.
    EXPECT_EQ(surnameByInk("將", ell, glyphs, {2.0}), "將");
    // No glyph of the look-alike (韋) or of the character read (涂): it stays.
    EXPECT_EQ(surnameByInk("章", ell, glyphs), "章");
    EXPECT_EQ(surnameByInk("涂", ell, glyphs), "涂");
    // Not a look-alike of any surname, or no ink.
    EXPECT_EQ(surnameByInk("陳", ell, glyphs), "陳");
    EXPECT_EQ(surnameByInk("將", {}, glyphs), "將");
}

TEST(SurnameInk, UnreadInkBeforeANameIsTheSurnameItClearlyMatches) {
    const auto [ell, tee, plus] = threeShapes();
    const auto glyphs = [&](const std::string& c) -> std::vector<GlyphInk> {
        if (c == "鍾") {
            return {ell};
        }
        if (c == "陳") {
            return {tee};
        }
        return {};
    };
    EXPECT_EQ(surnameOfInk(ell, {"陳", "鍾", "林"}, glyphs), "鍾");
    EXPECT_EQ(surnameOfInk(plus, {"陳", "鍾"}, glyphs), ""); // no surname matches well
    EXPECT_EQ(surnameOfInk(ell, {"鍾", "鍾"}, glyphs), "");  // two match alike
    EXPECT_EQ(surnameOfInk({}, {"鍾"}, glyphs), "");

    // A line "詩涵": the recogniser read 詩 at frames 7-8 and 涵 at 11-12 (text 30 px high),
    // and left the ink of columns 20-49 unread; an L stands there.
    const auto line =
        inkPicture(140, {{22, 5, 27, 35}, {22, 30, 48, 35}, {56, 5, 84, 35}, {90, 5, 118, 35}});
    const auto ink = inkProfile(line);
    const std::vector<DecodedCharacter> read{{"詩", 8, 9, 0.99f}, {"涵", 12, 13, 0.99f}};
    EXPECT_EQ(surnamesByInk("詩涵", {0, 1}, read, line, ink, 8, glyphs, 1), "鍾詩涵");
    // Without unread ink nothing is added.
    EXPECT_EQ(surnamesByInk("詩涵", {0, 1}, read, line, ink, 8, glyphs, 0), "詩涵");
}

TEST(SurnameInk, InATraditionalLineEveryCharacterOfANameIsJudgedByItsInk) {
    const auto [ell, tee, plus] = threeShapes();
    // 韋 is drawn as an L, its look-alike 章 as a T, 龔 as a plus and its Simplified form
    // 龚 as a T.
    const auto glyphs = [&](const std::string& c) -> std::vector<GlyphInk> {
        if (c == "韋") {
            return {ell};
        }
        if (c == "章" || c == "龚") {
            return {tee};
        }
        if (c == "龔") {
            return {plus};
        }
        return {};
    };
    // A line of three characters 30 px high: a plus, an L and a T; read at frames 4, 8-9
    // and 12-13.
    const auto line = inkPicture(140, {{20, 18, 48, 23},
                                       {32, 5, 37, 35},
                                       {56, 5, 61, 35},
                                       {56, 30, 84, 35},
                                       {90, 5, 118, 10},
                                       {102, 5, 107, 35}});
    const auto ink = inkProfile(line);
    struct Case {
        std::string text;
        bool traditionalLine;
        std::string expected;
    };
    const Case cases[] = {
        {"陳章廷", true, "陳韋廷"},  // the given name's 韋, read as its look-alike
        {"陳章廷", false, "陳章廷"}, // elsewhere only a name's first character is judged
        {"龚章章", true, "龔韋章"},  // a Simplified surname form; a T that is 章
        {"龚章章", false, "龚章章"},
    };
    for (const auto& c : cases) {
        const auto points = codePoints(c.text);
        const std::vector<DecodedCharacter> read{
            {points[0], 4, 4, 0.99f}, {points[1], 8, 9, 0.99f}, {points[2], 12, 13, 0.99f}};
        EXPECT_EQ(
            surnamesByInk(c.text, {0, 1, 2}, read, line, ink, 8, glyphs, 0, c.traditionalLine),
            c.expected)
            << c.text;
    }
}

TEST(SurnameInk, ACharactersColumnsComeFromItsFramesOrTheNextCharacters) {
    // Text 30 px high; ink in columns 20-49 (the name's first character), a gap, 54-83.
    InkProfile ink{std::vector<int>(120, 0), 30};
    for (int x = 20; x < 84; ++x) {
        ink.columnInk[static_cast<std::size_t>(x)] = x < 50 || x >= 54 ? 10 : 0;
    }
    // 將 read at frames 4 (centre 36 px), 家 at frames 8-9 (centre 72 px).
    const std::vector<DecodedCharacter> read{{"將", 4, 4, 0.9f}, {"家", 8, 9, 0.99f}};
    const auto columns = characterColumns(read, {0, 1}, 0, ink, 8);
    // From the ink-free column nearest half a height before the centre to the one after it.
    EXPECT_EQ(columns.left, 19);
    EXPECT_EQ(columns.right, 52);
    // Read as nothing: one pitch (1.1 heights) before the next character.
    const auto before = characterColumns(read, {-1, 1}, 0, ink, 8);
    EXPECT_NEAR(before.left, 19, 3);
    EXPECT_NEAR(before.right, 52, 3);
    EXPECT_EQ(characterColumns(read, {-1, -1}, 0, ink, 8).right, 0);
}

TEST(SecondReading, SpacesBetweenWideCharactersAreDropped) {
    const std::pair<std::string, std::string> cases[] = {
        {"吳 家 豪", "吳家豪"},
        {" 2  吳 家豪 Wu Chia-hao 國 中\n", "2 吳家豪 Wu Chia-hao 國中"},
        {"Emily  Johnson", "Emily Johnson"},
        {"", ""},
        {"   ", ""},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(withoutSpacesBetweenWide(text), expected) << text;
    }
    EXPECT_EQ(codePoints("a吳é"), (std::vector<std::string>{"a", "吳", "é"}));
}

// Models that find two lines, 40 and 8 pixels high in a 1000-pixel-high picture, and read
// each as "a".
class TwoLineModels : public TextModels {
public:
    TextProbabilityMap detect(const Bitmap& picture) const override {
        TextProbabilityMap map{picture.width, picture.height,
                               std::vector<float>(picture.width * picture.height, 0.0f)};
        // Cores 20 and 4 pixels high in the picture; grown back to about 40 and 8.
        for (int y = 100; y < 120; ++y) {
            for (int x = 100; x < 400; ++x) {
                map.values[y * map.width + x] = 0.9f;
            }
        }
        for (int y = 300; y < 304; ++y) {
            for (int x = 100; x < 400; ++x) {
                map.values[y * map.width + x] = 0.9f;
            }
        }
        return map;
    }
    std::vector<bool> upsideDown(const std::vector<Bitmap>& lines) const override {
        return std::vector<bool>(lines.size(), false);
    }
    std::vector<Reading> read(const std::vector<Bitmap>& lines) const override {
        std::vector<Reading> readings;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            readings.push_back({frames({0, 1, 0}, list_.size()), 3});
        }
        return readings;
    }
    const CharacterList& characters() const override { return list_; }

private:
    CharacterList list_ = letters();
};

TEST(TextRecognition, LinesLowerThanTheMinimumHeightAreNotReported) {
    const Bitmap photo{1000, 1000, std::vector<std::uint8_t>(1000 * 1000 * 3, 255)};
    const TwoLineModels models;
    RecognitionSettings settings;
    settings.minimumTextHeight = 0.009;
    auto lines = recognize(photo, models, nullptr, settings);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, "a");
    EXPECT_NEAR(lines[0].box[1] + lines[0].box[3] / 2, 0.11, 0.005);
    EXPECT_GT(lines[0].box[3], 0.03);
    settings.minimumTextHeight = 0.005;
    EXPECT_EQ(recognize(photo, models, nullptr, settings).size(), 2u);
    settings.minimumConfidence = 0.95f; // the readings are 0.9 sure
    EXPECT_TRUE(recognize(photo, models, nullptr, settings).empty());
}

TEST(TextRecognition, LongLinesAreCutAtTheEmptiestFrameBoundary) {
    InkProfile ink;
    ink.textHeight = 30;
    ink.columnInk.assign(1500, 20);
    for (int x = 500; x < 510; ++x) {
        ink.columnInk[x] = 0; // a gap between words
    }
    const auto pieces = linePieces(ink, 640);
    ASSERT_EQ(pieces.size(), 3u);
    EXPECT_EQ(pieces[0], std::make_pair(0, 504));
    // No gap in the second piece: cut where it is full.
    EXPECT_EQ(pieces[1], std::make_pair(504, 640));
    EXPECT_EQ(pieces[2], std::make_pair(1144, 356));
    ink.columnInk.resize(640);
    EXPECT_EQ(linePieces(ink, 640), (std::vector<std::pair<int, int>>{{0, 640}}));
}

TEST(TextRecognition, ShortLinesFollowTheLongerLinesUpsideDownVerdict) {
    // Widths in pixels of a 48-pixel-high line picture: under 96 is short (a row number).
    struct Case {
        std::vector<bool> upsideDown;
        std::vector<int> widths;
        std::vector<bool> expected;
    };
    const Case cases[] = {
        // An upright page: a lone 6 the classifier took for a turned 9 stays upright.
        {{false, true, false, false}, {600, 74, 300, 33}, {false, false, false, false}},
        // An upside-down page: its row numbers are turned with it.
        {{true, false, true, true}, {600, 40, 500, 300}, {true, true, true, true}},
        // A long line keeps its own verdict; short ones follow the majority, ties upright.
        {{true, false, true, false}, {600, 400, 40, 40}, {true, false, false, false}},
        // Only short lines: nothing to follow, each keeps its verdict.
        {{true, false}, {40, 60}, {true, false}},
        {{}, {}, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(linesToTurn(c.upsideDown, c.widths), c.expected);
    }
}

} // namespace
} // namespace modaro::vision
