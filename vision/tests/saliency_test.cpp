/*
 * Tests of the focus and rectangle logic: reading attention off a saliency map, finding salient
 * blobs, ranking detected objects together with uncovered blobs, a border-contrast subject and a
 * matte subject, deciding whether detections leave the focus in doubt, and choosing card-shaped
 * rectangles from candidate quads by their edge support. Maps are built as 20 x 10 grids of cells
 * and bitmaps as 40 x 40 grids, so expected boxes are whole cells divided by the grid size.
 */
#include "vision/rectangle_detection.hpp"
#include "vision/saliency.hpp"

#include <gtest/gtest.h>
#include <optional>

namespace modaro::vision {
namespace {

// A 20 x 10 map: background 0.1, the given cell blocks (x0, y0, x1, y1, half-open) at 1.
SaliencyMap mapWith(const std::vector<std::array<int, 4>>& blocks) {
    // Values are row-major, cell (x, y) at y * 20 + x.
    SaliencyMap map{20, 10, std::vector<float>(200, 0.1f)};
    for (const auto& b : blocks) {
        for (int y = b[1]; y < b[3]; ++y) {
            for (int x = b[0]; x < b[2]; ++x) {
                map.values[y * 20 + x] = 1.0f;
            }
        }
    }
    return map;
}

void expectBox(const Box& actual, const Box& expected) {
    for (int k = 0; k < 4; ++k) {
        EXPECT_NEAR(actual[k], expected[k], 1e-9) << k;
    }
}

// Attention is the sum of values inside the box over the map's total: the lit right half holds 100
// of 110. An empty map gives 0, and a box thinner than a cell reads the cell it lies in: x 0.76 is
// column 15.2, in the lit half, and x 0.26 column 5.2, at 0.1.
TEST(Saliency, AttentionIsTheShareOfTheMapsSaliencyInside) {
    const auto map = mapWith({{10, 0, 20, 10}}); // the right half stands out
    EXPECT_NEAR(attention(map, {0.5, 0, 0.5, 1}), 100 / 110.0, 1e-6);
    EXPECT_NEAR(attention(map, {0, 0, 0.5, 1}), 10 / 110.0, 1e-6);
    EXPECT_NEAR(attention(map, {0, 0, 1, 1}), 1, 1e-6);
    // On a flat map a box holds its share of the area (6 x 3 cells of 200).
    EXPECT_NEAR(attention(mapWith({}), {0.2, 0.2, 0.3, 0.3}), 18 / 200.0, 1e-6);
    EXPECT_NEAR(attention(SaliencyMap{}, {0, 0, 1, 1}), 0, 1e-9);
    // A box thinner than a cell still reads the cell it lies in.
    EXPECT_NEAR(attention(map, {0.76, 0.5, 0.001, 0.001}), 1 / 110.0, 1e-6);
    EXPECT_NEAR(attention(map, {0.26, 0.5, 0.001, 0.001}), 0.1 / 110.0, 1e-6);
}

// 41 cells at 1 and 159 at 0.1 give a mean of about 0.28, so the threshold is about 0.64 and all
// three blocks exceed it; regions come largest first, and the single cell, half a percent of the
// map, is dropped. The 6 x 6 block becomes {0.5, 0.2, 0.3, 0.6}. A flat map has its mean at its
// peak and gives none.
TEST(Saliency, RegionsAreBlobsAboveHalfwayFromMeanToPeakLargestFirst) {
    const auto map = mapWith({{1, 1, 3, 3}, {10, 2, 16, 8}, {19, 9, 20, 10}});
    const auto regions = salientRegions(map);
    ASSERT_EQ(regions.size(), 2u) << "the single cell covers under 1 % of the map";
    expectBox(regions[0], {0.5, 0.2, 0.3, 0.6});
    expectBox(regions[1], {0.05, 0.1, 0.1, 0.2});
    EXPECT_TRUE(salientRegions(mapWith({})).empty()) << "a flat map";
    // Diagonal neighbours join.
    EXPECT_EQ(salientRegions(mapWith({{2, 2, 4, 4}, {4, 4, 6, 6}})).size(), 1u);
}

// Detected objects come first with confidence (detection + attention) / 2; a blob covered by one
// is dropped, and the other 4 x 4 blob, {0.05, 0.1, 0.2, 0.4}, follows at 0.6 of its attention.
TEST(Saliency, DetectedObjectsComeFirstAndBlobsTheyCoverAreDropped) {
    const auto map = mapWith({{10, 2, 16, 8}, {1, 1, 5, 5}});
    const std::vector<DetectedObject> objects{
        {"Mug", 0.5f, Box{0.45, 0.15, 0.4, 0.7}}, // covers the large blob
        {"Book", 0.3f, Box{0.0, 0.8, 0.2, 0.2}},
    };
    const auto salient = salientObjects(objects, map);
    ASSERT_EQ(salient.size(), 3u);
    EXPECT_NEAR(salient[0].confidence, (0.5 + attention(map, objects[0].box)) / 2, 1e-6);
    expectBox(box(salient[0].rect), objects[0].box);
    expectBox(box(salient[1].rect), objects[1].box);
    // The uncovered blob, at 0.6 of its attention.
    expectBox(box(salient[2].rect), {0.05, 0.1, 0.2, 0.4});
    EXPECT_NEAR(salient[2].confidence, 0.6 * attention(map, {0.05, 0.1, 0.2, 0.4}), 1e-6);
    // The mug, detected and standing out, is the focus.
    expectBox(*focusOf(salient), objects[0].box);
    EXPECT_TRUE(salientObjects({}, mapWith({})).empty());
}

// A 40 x 40 grid of `background` with blocks (x0, y0, x1, y1, half-open) of `colour`.
Bitmap
gridWith(std::array<std::uint8_t, 3> background,
         const std::vector<std::pair<std::array<int, 4>, std::array<std::uint8_t, 3>>>& blocks) {
    // Starts empty and appends the background colour pixel by pixel, then overwrites block pixels
    // at (y * 40 + x) * 3.
    Bitmap grid{40, 40, {}};
    for (int i = 0; i < 40 * 40; ++i) {
        grid.rgb.insert(grid.rgb.end(), background.begin(), background.end());
    }
    for (const auto& [b, colour] : blocks) {
        for (int y = b[1]; y < b[3]; ++y) {
            for (int x = b[0]; x < b[2]; ++x) {
                std::copy(colour.begin(), colour.end(), grid.rgb.begin() + (y * 40 + x) * 3);
            }
        }
    }
    return grid;
}

// The subject is the largest region whose colours differ from those along the border: the apple
// spans cells 8 to 32 by 6 to 36, giving {0.2, 0.15, 0.6, 0.75}, and the card 1 to 39 each way, so
// its print does not split it. One colour, a shift of ten levels, or a 3 x 3 speck (9 of 1600
// cells) gives none, and a 2 x 2 bitmap gives an empty contrast map.
TEST(Saliency, SubjectAgainstTheBorderIsTheLargestRegionUnlikeTheBordersColours) {
    const std::array<std::uint8_t, 3> cloth{90, 120, 60}, apple{190, 40, 30};
    const std::array<std::uint8_t, 3> pencil{220, 200, 60}, black{10, 10, 10};
    const std::array<std::uint8_t, 3> card{200, 200, 200}, print{60, 60, 60};
    struct Case {
        const char* what;
        Bitmap grid;
        std::optional<Box> subject;
    };
    const Case cases[] = {
        {"an apple on cloth", gridWith(cloth, {{{8, 6, 32, 36}, apple}}),
         Box{0.2, 0.15, 0.6, 0.75}},
        // The pencil along the bottom is a fifth of the border: still border.
        {"an apple on cloth and a pencil",
         gridWith(cloth, {{{0, 36, 40, 40}, pencil}, {{8, 6, 32, 36}, apple}}),
         Box{0.2, 0.15, 0.6, 0.75}},
        // It stands on the bottom edge over a tenth of the border: still the subject.
        {"an apple cut by the bottom edge", gridWith(cloth, {{{10, 10, 26, 40}, apple}}),
         Box{0.25, 0.25, 0.4, 0.75}},
        // A greyscale box filling the frame, its print inside: the whole box.
        {"a grey box on black", gridWith(black, {{{1, 1, 39, 39}, card}, {{20, 5, 35, 30}, print}}),
         Box{0.025, 0.025, 0.95, 0.95}},
        {"the larger of two objects",
         gridWith(cloth, {{{4, 4, 12, 12}, apple}, {{20, 16, 36, 36}, apple}}),
         Box{0.5, 0.4, 0.4, 0.5}},
        {"one colour all over", gridWith(cloth, {}), std::nullopt},
        {"a faint change only", gridWith(cloth, {{{8, 8, 30, 30}, {100, 130, 70}}}), std::nullopt},
        {"a speck under 1 % of the picture", gridWith(cloth, {{{8, 8, 11, 11}, apple}}),
         std::nullopt},
    };
    for (const auto& c : cases) {
        const auto subject = subjectAgainstBorder(borderContrast(c.grid));
        ASSERT_EQ(subject.has_value(), c.subject.has_value()) << c.what;
        if (subject) {
            SCOPED_TRACE(c.what);
            expectBox(*subject, *c.subject);
        }
    }
    EXPECT_TRUE(borderContrast(Bitmap{2, 2, std::vector<std::uint8_t>(12, 0)}).values.empty());
}

// A subject given to salientObjects comes after the detections at 0.6 of its attention. The lone
// blob counts as covered by the person, and focusOf prefers the subject to the 0.39 detection.
TEST(Saliency, TheSubjectAgainstTheBorderComesLastAtAGuessWeight) {
    const auto map = mapWith({{10, 2, 16, 8}});
    const std::vector<DetectedObject> objects{{"Person", 0.39f, Box{0.5, 0.3, 0.3, 0.4}}};
    const Box subject{0.05, 0.05, 0.9, 0.9};
    const auto salient = salientObjects(objects, map, subject);
    ASSERT_EQ(salient.size(), 2u) << "the blob is covered by the detected object";
    expectBox(box(salient[1].rect), subject);
    EXPECT_NEAR(salient[1].confidence, 0.6 * attention(map, subject), 1e-6);
    // It holds the whole blob, and so beats a doubtful detection of a part of it.
    expectBox(*focusOf(salient), subject);
}

// The subject is the matte's largest region, cells 2 to 10 by 2 to 7, with its mean value as
// confidence: twenty cells at 0.9 and twenty at 0.7 give 0.8. A flat matte at 0.4 and an empty
// matte give none.
TEST(Saliency, TheSalientMattesSubjectIsItsLargestRegionAtTheModelsCertainty) {
    // A 20 x 10 matte: a large region (8 x 5 cells at 0.9 and 0.7) and a smaller one.
    SaliencyMap matte{20, 10, std::vector<float>(200, 0.05f)};
    for (int y = 2; y < 7; ++y) {
        for (int x = 2; x < 10; ++x) {
            matte.values[y * 20 + x] = x < 6 ? 0.9f : 0.7f;
        }
    }
    for (int y = 1; y < 3; ++y) {
        for (int x = 14; x < 17; ++x) {
            matte.values[y * 20 + x] = 1.0f;
        }
    }
    const auto subject = salientMatteSubject(matte);
    ASSERT_TRUE(subject);
    expectBox(box(subject->rect), {0.1, 0.2, 0.4, 0.5});
    EXPECT_NEAR(subject->confidence, 0.8, 1e-6);
    // A motorcycle's seat, surely detected, with a fair share of the attention: the model's
    // subject (the whole machine) is surer still, and becomes the focus.
    const std::vector<DetectedObject> seat{{"Footwear", 0.7f, Box{0.2, 0.3, 0.1, 0.1}}};
    // The seat's detection goes first, and the appended matte subject at 0.8 must still win the
    // focus.
    auto salient = salientObjects(seat, mapWith({{4, 3, 6, 5}}));
    salient.push_back(*subject);
    expectBox(*focusOf(salient), {0.1, 0.2, 0.4, 0.5});

    EXPECT_FALSE(salientMatteSubject(SaliencyMap{20, 10, std::vector<float>(200, 0.4f)}));
    EXPECT_FALSE(salientMatteSubject(SaliencyMap{}));
}

// Corners run clockwise in pixel coordinates: top-left, top-right, bottom-right, bottom-left.
Quad square(double left, double top, double side) {
    return {{{left, top}, {left + side, top}, {left + side, top + side}, {left, top + side}}};
}

// The focus is in doubt unless one find at or above sureObjectConfidence holds every other find:
// none, an unsure one, two sure finds apart, or a sure one beside another it does not hold all
// leave it in doubt.
TEST(Saliency, TheDetectorLeavesTheFocusInDoubtUnlessOneSureFindHoldsTheOthers) {
    // Finds as the detector gave them on package photos: the motorcycle's seat taken for
    // footwear, three overlapping boxes on the coffee cup, the cat filling the frame.
    const DetectedObject seat{"Footwear", 0.58f, Box{0.183, 0.316, 0.294, 0.178}};
    const DetectedObject cat{"Cat", 0.85f, Box{0.007, 0.002, 0.933, 0.997}};
    const DetectedObject cup{"Coffee cup", 0.72f, Box{0.289, 0.056, 0.411, 0.749}};
    const DetectedObject cupRight{"Coffee cup", 0.41f, Box{0.507, 0.022, 0.368, 0.469}};
    const DetectedObject collar{"Clothing", 0.35f, Box{0.3, 0.6, 0.2, 0.1}};
    const DetectedObject sureElsewhere{"Dog", 0.9f, Box{0.75, 0.8, 0.2, 0.15}};
    struct Case {
        const char* what;
        std::vector<DetectedObject> objects;
        bool inDoubt;
    };
    const std::vector<Case> cases{
        {"no find", {}, true},
        {"an unsure find of a part", {seat}, true},
        {"just under sure", {{"Cat", sureObjectConfidence - 0.01f, cat.box}}, true},
        {"one sure find", {cat}, false},
        {"at the sure confidence", {{"Cat", sureObjectConfidence, cat.box}}, false},
        {"a sure find holding a smaller one", {collar, cat}, false},
        {"a sure find beside another it does not hold", {cup, cupRight}, true},
        {"two sure finds apart", {cup, sureElsewhere}, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(focusInDoubt(c.objects), c.inDoubt) << c.what;
    }
}

// On a 1000 x 1000 image with default limits, 2:1 passes and 3:1 fails, a slant of 36.4 over 100
// (about 20 degrees) passes and 70 over 100 (35 degrees) fails, and a shorter side of 26 pixels
// passes where 24 fails. Crossed or repeated corners fail.
TEST(Rectangles, CardShapeLimits) {
    struct Case {
        const char* what;
        Quad quad;
        bool shaped;
    };
    const std::vector<Case> cases{
        {"square", square(100, 100, 200), true},
        {"card 2:1", {{{100, 100}, {300, 100}, {300, 200}, {100, 200}}}, true},
        {"strip 3:1 (aspect 0.33)", {{{100, 100}, {400, 100}, {400, 200}, {100, 200}}}, false},
        {"tilted 20 degrees off square",
         {{{100, 100}, {300, 100}, {336.4, 200}, {136.4, 200}}},
         true},
        {"leaning 35 degrees", {{{100, 100}, {300, 100}, {370, 200}, {170, 200}}}, false},
        {"shorter side 24 of 1000 pixels", square(100, 100, 24), false},
        {"shorter side 26 of 1000 pixels", square(100, 100, 26), true},
        {"self-crossing", {{{100, 100}, {300, 300}, {300, 100}, {100, 300}}}, false},
        {"two corners together", {{{100, 100}, {100, 100}, {300, 300}, {100, 300}}}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(cardShaped(c.quad, 1000, 1000, RectangleLimits{}), c.shaped) << c.what;
    }
}

// Marks the top and left sides at 255, and the bottom and right unless onlyTopAndLeft; only
// corners 0 and 2 are read, so quads must be axis-aligned and inside the mask.
EdgeMask outline(int width, int height, const std::vector<Quad>& squares, bool onlyTopAndLeft) {
    EdgeMask mask{width, height, std::vector<std::uint8_t>(std::size_t(width) * height, 0)};
    for (const auto& q : squares) {
        const int l = int(q[0][0]), t = int(q[0][1]), r = int(q[2][0]), b = int(q[2][1]);
        for (int x = l; x <= r; ++x) {
            mask.values[t * width + x] = 255;
            if (!onlyTopAndLeft) {
                mask.values[b * width + x] = 255;
            }
        }
        for (int y = t; y <= b; ++y) {
            mask.values[y * width + l] = 255;
            if (!onlyTopAndLeft) {
                mask.values[y * width + r] = 255;
            }
        }
    }
    return mask;
}

// Support is the share of the quad's sides lying on edge pixels: all four sides give 1, the top
// and left alone about a half, and a square shifted by one pixel still scores 1.
TEST(Rectangles, ConfidenceIsTheEdgeSupportOfTheSides) {
    const auto drawn = square(20, 20, 60);
    EXPECT_NEAR(edgeSupport(drawn, outline(100, 100, {drawn}, false)), 1.0, 1e-9);
    EXPECT_NEAR(edgeSupport(drawn, outline(100, 100, {drawn}, true)), 0.5, 0.03);
    EXPECT_NEAR(edgeSupport(square(21, 19, 60), outline(100, 100, {drawn}, false)), 1.0, 1e-9)
        << "one pixel off still lies on the edge";
}

// By default the near-duplicate of a, the half-drawn square with support about 0.5 and the 300 x
// 50 strip are dropped, leaving a and b normalised by the 1000 x 500 mask, so a is {0.1, 0.2, 0.1,
// 0.2}. A count limit of 1 keeps one, and a minimum confidence of 0.4 lets the half-drawn square
// back in.
TEST(Rectangles, ChooseSurestCardsOncePerCardAtMostTheCount) {
    const auto a = square(100, 100, 100), b = square(400, 100, 100), half = square(100, 300, 100);
    auto edges = outline(1000, 500, {a, b}, false);
    const auto halfDrawn = outline(1000, 500, {half}, true);
    for (std::size_t i = 0; i < edges.values.size(); ++i) {
        edges.values[i] |= halfDrawn.values[i];
    }
    // The same card traced twice, one weakly supported outline, one strip.
    const std::vector<Quad> candidates{
        a, square(101, 101, 99), b, half, {{{600, 100}, {900, 100}, {900, 150}, {600, 150}}}};
    const auto rects = chooseRectangles(candidates, edges);
    ASSERT_EQ(rects.size(), 2u);
    expectBox(box(rects[0]), {0.1, 0.2, 0.1, 0.2});
    expectBox(box(rects[1]), {0.4, 0.2, 0.1, 0.2});
    RectangleLimits one;
    one.maximumCount = 1;
    EXPECT_EQ(chooseRectangles(candidates, edges, one).size(), 1u);
    RectangleLimits lenient;
    lenient.minimumConfidence = 0.4;
    EXPECT_EQ(chooseRectangles(candidates, edges, lenient).size(), 3u);
}

} // namespace
} // namespace modaro::vision
