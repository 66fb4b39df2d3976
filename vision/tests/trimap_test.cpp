// What the colour segmentation of a person is told (the trimap from the coarse matte), where
// it looks and at what size, and how its answer becomes the coarse matte again.
#include "vision/trimap.hpp"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

namespace modaro::vision {
namespace {

using enum TrimapLabel;

// A matte of w x h with `value` inside the rectangle [x0, x1) x [y0, y1), 0 elsewhere.
Matte rectMatte(int w, int h, int x0, int y0, int x1, int y1, float value = 1.0f) {
    Matte m(w, h);
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            m.at(x, y) = value;
        }
    }
    return m;
}

TEST(DistanceTo, ChamferDistanceFromTheNearestMarkedPixel) {
    const int w = 41, h = 41;
    std::vector<bool> marked(static_cast<std::size_t>(w) * h, false);
    marked[20 * w + 20] = true;
    const auto d = distanceTo(marked, w, h);
    struct Case {
        int x, y;
    };
    for (const auto& c :
         std::vector<Case>{{20, 20}, {30, 20}, {20, 0}, {35, 35}, {40, 28}, {0, 0}}) {
        const double truth = std::hypot(c.x - 20, c.y - 20);
        EXPECT_NEAR(d[c.y * w + c.x], truth, 0.08 * truth + 1e-6) << c.x << "," << c.y;
    }
    const auto none = distanceTo(std::vector<bool>(9, false), 3, 3);
    EXPECT_GT(none[4], 1e6f);
}

// The label the trimap gives each named pixel.
struct LabelCase {
    const char* name;
    int x, y;
    TrimapLabel expected;
};
void expectLabels(const Trimap& trimap, const std::vector<LabelCase>& cases) {
    for (const auto& c : cases) {
        EXPECT_EQ(trimap.at(c.x, c.y), c.expected) << c.name;
    }
}

TEST(TrimapFromMatte, SureDeepInsideAndFarOutsideProbableBetween) {
    // 100 x 100: sure subject deeper than 2 pixels, sure background farther than 10.
    const auto matte = rectMatte(100, 100, 30, 30, 70, 70);
    const auto trimap = trimapFromMatte(matte);
    ASSERT_EQ(trimap.width, 100);
    ASSERT_EQ(trimap.height, 100);
    expectLabels(trimap, {
                             {"middle of the subject", 50, 50, subject},
                             {"deep enough", 33, 50, subject},
                             {"just inside the outline", 31, 50, probableSubject},
                             {"just outside the outline", 28, 50, probableBackground},
                             {"at the reach", 20, 50, probableBackground},
                             {"beyond the reach", 15, 50, background},
                             {"corner of the photo", 0, 0, background},
                         });
}

TEST(TrimapFromMatte, AnUnsureMatteIsNeverSure) {
    // Subject by a small margin only (0.6): the segmentation may overrule it anywhere.
    const auto trimap = trimapFromMatte(rectMatte(100, 100, 30, 30, 70, 70, 0.6f));
    EXPECT_EQ(trimap.at(50, 50), probableSubject);
    EXPECT_EQ(trimap.at(0, 0), background);
}

TEST(LimbsOf, SegmentsWhoseJointsBothScore) {
    // 17 joints; only the left arm (5, 7, 9) and the left leg's thigh (11, 13) are sure.
    std::vector<Keypoint> keypoints(17, Keypoint{0, 0, 0.1f});
    const auto sure = [&](int joint, double x, double y) {
        keypoints[joint] = {x, y, 0.9f};
    };
    sure(5, 10, 10);
    sure(7, 20, 10);
    sure(9, 30, 12);
    sure(11, 10, 50);
    sure(13, 10, 70);
    keypoints[15] = {10, 90, limbScore}; // just sure enough
    // The forearm and the shin go on by a quarter into the hand and the foot.
    EXPECT_EQ(limbsOf(keypoints), (std::vector<Limb>{{10, 10, 20, 10},
                                                     {20, 10, 32.5, 12.5},
                                                     {10, 50, 10, 70},
                                                     {10, 70, 10, 95},
                                                     {10, 10, 10, 50}}));
    EXPECT_TRUE(limbsOf({}).empty());
    // Ten joints: only the segments among them.
    EXPECT_EQ(limbsOf(std::vector<Keypoint>(10, Keypoint{1, 1, 1.0f})).size(), 4u);
}

TEST(TrimapFromMatte, ALimbTheMatteLostIsSureAndWhatIsProbableHugsLimbsAndOutline) {
    // The body 30..70 x 30..70 of 200 x 100; an arm from (70, 50) to (150, 50): sure subject
    // within 1.2 pixels of it, probable within 10 of it and within 6 of the body.
    const auto matte = rectMatte(200, 100, 30, 30, 70, 70);
    const auto trimap = trimapFromMatte(matte, PoseFigure{{{70, 50, 150, 50}}});
    expectLabels(trimap, {
                             {"on the arm", 120, 50, subject},
                             {"at the arm's end", 149, 49, subject},
                             {"beside the arm", 120, 55, probableBackground},
                             {"just beyond the hand", 157, 50, probableBackground},
                             {"far from the arm", 120, 80, background},
                             {"far beyond the hand", 180, 50, background},
                             {"the body", 50, 50, subject},
                             {"beside the body", 25, 50, probableBackground},
                             // Probable without a pose (within 20 of the body).
                             {"off the body", 78, 18, background},
                         });
    EXPECT_EQ(trimapFromMatte(matte).at(78, 18), probableBackground);
}

TEST(FigureOf, LimbsSureSkeletonLooseAndTheShoulderWidth) {
    // Shoulders 40 apart; the left arm sure; the right elbow and wrist loosely found; the nose.
    std::vector<Keypoint> keypoints(17, Keypoint{0, 0, 0.05f});
    keypoints[0] = {30, 0, 0.9f};
    keypoints[5] = {10, 10, 0.9f};
    keypoints[6] = {50, 10, 0.9f};
    keypoints[7] = {10, 40, 0.9f};
    keypoints[8] = {50, 40, 0.15f};
    keypoints[10] = {50, 60, 0.15f};
    const auto figure = figureOf(keypoints);
    EXPECT_DOUBLE_EQ(figure.shoulderWidth, 40);
    EXPECT_EQ(figure.shoulders, (Limb{10, 10, 50, 10}));
    EXPECT_FALSE(figure.headAndShoulders) << "the left elbow is in the picture";
    auto noElbows = keypoints;
    noElbows[7].score = 0.2f;
    EXPECT_TRUE(figureOf(noElbows).headAndShoulders);
    EXPECT_EQ(figure.limbs, (std::vector<Limb>{{10, 10, 10, 40}, {10, 10, 50, 10}}));
    const auto has = [&](const Limb& limb) {
        return std::find(figure.skeleton.begin(), figure.skeleton.end(), limb) !=
               figure.skeleton.end();
    };
    EXPECT_TRUE(has({50, 10, 50, 40})) << "a loosely found upper arm";
    EXPECT_TRUE(has({50, 40, 50, 65})) << "a loosely found forearm, into the hand";
    EXPECT_TRUE(has({30, 0, 30, 0})) << "the nose";
    EXPECT_TRUE(has({10, 10, 10, 40})) << "the sure limbs";

    // Without both shoulders there is no measure of the body, so no reach; the skeleton
    // still says where the body loosely is.
    keypoints[6].score = 0.2f;
    const auto unbounded = figureOf(keypoints);
    EXPECT_EQ(unbounded.shoulderWidth, 0);
    EXPECT_EQ(unbounded.shoulders, Limb{});
    EXPECT_FALSE(unbounded.headAndShoulders);
    EXPECT_EQ(unbounded.limbs, (std::vector<Limb>{{10, 10, 10, 40}}));
    EXPECT_NE(std::find(unbounded.skeleton.begin(), unbounded.skeleton.end(), Limb{50, 10, 50, 40}),
              unbounded.skeleton.end());
}

TEST(TrimapFromMatte, TheSkeletonBoundsWhatTheMatteTakesIn) {
    // A person's matte 20..60 x 10..90 of 200 x 100 that runs on into an orange 60..180 x
    // 30..90; the skeleton is the trunk's middle (40, 20)..(40, 80), shoulders 40 wide: the
    // matte is sure within 9 pixels of it, and beyond 30 it is for the colours to decide
    // and nothing else is the person's.
    Matte matte = rectMatte(200, 100, 20, 10, 60, 90);
    for (int y = 30; y < 90; ++y) {
        for (int x = 60; x < 180; ++x) {
            matte.at(x, y) = 1.0f;
        }
    }
    PoseFigure figure{{{40, 20, 40, 80}}, {{40, 20, 40, 80}}, 40};
    const auto trimap = trimapFromMatte(matte, figure);
    expectLabels(trimap, {
                             {"on the skeleton", 40, 50, subject},
                             {"near the skeleton", 47, 50, subject},
                             {"the matte, not sure so far off", 60, 50, probableSubject},
                             {"the orange, beyond a body's reach", 100, 50, probableBackground},
                             {"just off the orange", 183, 50, background},
                         });
    // Without a shoulder width the matte is believed.
    figure.shoulderWidth = 0;
    const auto unbounded = trimapFromMatte(matte, figure);
    EXPECT_EQ(unbounded.at(100, 50), subject);
    EXPECT_EQ(unbounded.at(183, 50), probableBackground);
}

TEST(SalientPersonEvidence, TheSalientRegionsThatHoldThePerson) {
    // 100 x 60: the person matte holds a head 40..60 x 0..20; the salient matte holds the
    // head with the jacket below it (30..70 x 0..60) and, apart, a lamp (80..95 x 10..30).
    const auto start = rectMatte(100, 60, 40, 0, 60, 20);
    Matte salient = rectMatte(100, 60, 30, 0, 70, 60);
    for (int y = 10; y < 30; ++y) {
        for (int x = 80; x < 95; ++x) {
            salient.at(x, y) = 0.9f;
        }
    }
    const auto evidence = salientPersonEvidence(salient, start);
    ASSERT_EQ(evidence.size(), start.values.size());
    struct Case {
        const char* name;
        int x, y;
        bool expected;
    };
    for (const auto& c : std::vector<Case>{{"the head", 50, 10, true},
                                           {"the jacket below it", 35, 50, true},
                                           {"the lamp apart", 85, 20, false},
                                           {"the backdrop", 10, 50, false}}) {
        EXPECT_EQ(evidence[static_cast<std::size_t>(c.y) * 100 + c.x], c.expected) << c.name;
    }
    EXPECT_TRUE(salientPersonEvidence(salient, rectMatte(50, 30, 0, 0, 10, 10)).empty());
    // A salient matte that misses the person gives no evidence at all.
    const auto elsewhere = salientPersonEvidence(rectMatte(100, 60, 80, 10, 95, 30), start);
    EXPECT_EQ(std::count(elsewhere.begin(), elsewhere.end(), true), 0);
}

TEST(BodyOfThePerson, ClearsTheBodyMatteRegionsOffThePerson) {
    // 100 x 60: the person matte holds a man 60..90 x 0..60; the body matte holds him a little
    // wider (55..95) and, apart, the face of the man beside him (10..30 x 5..25), soft at its
    // rim; a soft fringe (0.3) lies between them, and a strand of the man's hair (52 x 0..3)
    // lies apart from him.
    const auto person = rectMatte(100, 60, 60, 0, 90, 60);
    Matte body = rectMatte(100, 60, 55, 0, 95, 60);
    for (int y = 5; y < 25; ++y) {
        for (int x = 10; x < 30; ++x) {
            body.at(x, y) = x == 10 ? 0.6f : 0.9f;
        }
        for (int x = 40; x < 50; ++x) {
            body.at(x, y) = 0.3f;
        }
    }
    for (int y = 0; y < 3; ++y) {
        body.at(52, y) = 0.8f;
    }
    const auto kept = bodyOfThePerson(body, person);
    ASSERT_EQ(kept.values.size(), body.values.size());
    struct Case {
        const char* name;
        int x, y;
        float expected;
    };
    for (const auto& c : std::vector<Case>{{"the man", 70, 30, 1.0f},
                                           {"his side the person matte lost", 57, 30, 1.0f},
                                           {"the face beside him", 20, 15, 0.0f},
                                           {"its rim", 10, 15, 0.0f},
                                           {"the fringe stays", 45, 15, 0.3f},
                                           {"the strand of hair stays", 52, 1, 0.8f}}) {
        EXPECT_FLOAT_EQ(kept.at(c.x, c.y), c.expected) << c.name;
    }
    // Mattes on different grids: the body matte as it was.
    EXPECT_EQ(bodyOfThePerson(body, rectMatte(50, 30, 0, 0, 10, 10)).values, body.values);
}

TEST(TrimapFromMatte, ProbableEvidenceInTheBandAroundTheMatte) {
    // The matte is a head 40..60 x 0..20 of 200 x 100 (no pose: the band reaches 20 pixels);
    // the evidence is a jacket 30..180 x 20..100 below it.
    const auto matte = rectMatte(200, 100, 40, 0, 60, 20);
    std::vector<bool> jacket(200 * 100, false);
    for (int y = 20; y < 100; ++y) {
        for (int x = 30; x < 180; ++x) {
            jacket[static_cast<std::size_t>(y) * 200 + x] = true;
        }
    }
    const auto trimap = trimapFromMatte(matte, {}, jacket);
    expectLabels(trimap, {
                             {"the head stays sure", 50, 10, subject},
                             {"the jacket near the head", 50, 30, probableSubject},
                             {"beside the head, off the jacket", 35, 10, probableBackground},
                             {"the jacket beyond the band", 50, 60, background},
                         });
    EXPECT_EQ(trimapFromMatte(matte).at(50, 30), probableBackground);
}

TEST(TrimapFromMatte, BelowTheShouldersOfAPortraitTheEvidenceReachesAsFarAsTheBody) {
    // A head-and-shoulders portrait: the matte keeps the head (40..60 x 0..20 of 200 x 100),
    // the pose found the shoulders (30, 30) and (70, 30); the evidence is the jacket below
    // (20..200 x 20..100), which runs on beyond the body's reach (30 pixels from the
    // skeleton). The column below the shoulders is 20..80 wide.
    const auto matte = rectMatte(200, 100, 40, 0, 60, 20);
    std::vector<bool> jacket(200 * 100, false);
    for (int y = 20; y < 100; ++y) {
        for (int x = 20; x < 200; ++x) {
            jacket[static_cast<std::size_t>(y) * 200 + x] = true;
        }
    }
    PoseFigure figure{{}, {{30, 30, 70, 30}}, 40, {30, 30, 70, 30}, true};
    expectLabels(trimapFromMatte(matte, figure, jacket),
                 {
                     {"the jacket below the band", 50, 55, probableSubject},
                     {"its edge beside the shoulders", 77, 50, probableSubject},
                     {"held at the side, within the reach", 95, 40, background},
                     {"beyond the body's reach", 50, 95, background},
                     {"off the jacket within the reach", 15, 45, background},
                 });
    expectLabels(trimapFromMatte(matte, figure),
                 {{"no evidence: the band alone", 50, 55, background}});
    // The jacket rises a little above the shoulder joints: the column starts a quarter
    // shoulder width above them (shoulders lowered to y 60: the column starts at 50).
    PoseFigure lower{{}, {{30, 60, 70, 60}}, 40, {30, 60, 70, 60}, true};
    expectLabels(trimapFromMatte(matte, lower, jacket),
                 {
                     {"the jacket just above the joint", 78, 52, probableSubject},
                     {"the jacket higher up", 78, 45, background},
                 });
    figure.headAndShoulders = false;
    expectLabels(trimapFromMatte(matte, figure, jacket),
                 {{"an arm in the picture: the band alone", 50, 55, background}});
}

TEST(PoseOnMatte, AtLeastHalfOfTheFoundJointsLieOnTheSubject) {
    // The subject covers the left half of a 100 x 100 photo (a 10 x 10 matte).
    const auto matte = rectMatte(10, 10, 0, 0, 5, 10);
    const Keypoint on{20, 50, 0.9f}, off{80, 50, 0.9f}, unsure{80, 50, 0.1f};
    struct Case {
        const char* name;
        std::vector<Keypoint> keypoints;
        bool expected;
    };
    const std::vector<Case> cases = {
        {"all on", {on, on, on}, true},
        {"half on", {on, off}, true},
        {"someone beside them", {on, off, off}, false},
        {"unsure joints do not count", {on, unsure, unsure}, true},
        {"nothing found", {unsure}, false},
        {"off the photo", {{-20, 50, 0.9f}}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(poseOnMatte(c.keypoints, matte, 100, 100), c.expected) << c.name;
    }
}

TEST(LimbOnMatte, AtLeastHalfOfItsLengthOnTheSubject) {
    // The subject is 20..60 x 20..60 of 100 x 100, and 0..10 x 35..45 at the left edge.
    auto matte = rectMatte(100, 100, 20, 20, 60, 60);
    for (int y = 35; y < 45; ++y) {
        for (int x = 0; x < 10; ++x) {
            matte.at(x, y) = 1.0f;
        }
    }
    struct Case {
        const char* name;
        Limb limb;
        bool expected;
    };
    const std::vector<Case> cases = {
        {"inside", {25, 40, 55, 40}, true},
        {"more than half inside", {30, 40, 80, 40}, true},
        {"mostly outside", {50, 40, 100, 40}, false},
        {"outside", {70, 70, 90, 90}, false},
        {"off the picture", {-50, -50, -10, -10}, false},
        // Just left of a subject that reaches the picture's left edge.
        {"just off the edge", {-0.9, 40, -0.1, 40}, false},
        {"a point inside", {40, 40, 40, 40}, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(limbOnMatte(c.limb, matte), c.expected) << c.name;
    }
}

TEST(BodyMatteHoldsTheLimbs, AtLeastThreeQuartersOfTheLimbsOnThePersonMatte) {
    // Four limbs, all on the person matte (10..90 x 10..90 of 100 x 100): two down the
    // middle of the trunk, two arms out to the sides.
    const auto person = rectMatte(100, 100, 10, 10, 90, 90);
    const std::vector<Limb> limbs = {
        {45, 20, 45, 80}, {55, 20, 55, 80}, {15, 30, 40, 30}, {60, 30, 85, 30}};
    struct Case {
        const char* name;
        Matte body;
        std::vector<Limb> limbs;
        bool expected;
    };
    const std::vector<Case> cases = {
        {"the whole body", rectMatte(100, 100, 10, 10, 90, 90), limbs, true},
        // An arm lost: three of four is still the body.
        {"one arm lost", rectMatte(100, 100, 10, 10, 70, 90), limbs, true},
        // Only the trunk's middle (a dark coat lost on a greyscale photo): two of four.
        {"only the trunk", rectMatte(100, 100, 40, 10, 60, 90), limbs, false},
        {"nothing", Matte(100, 100), limbs, false},
        // Without limbs on the person matte there is nothing to say it lost.
        {"no limbs", Matte(100, 100), {}, true},
        {"limbs off the person matte", Matte(100, 100), {{0, 95, 100, 95}}, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(bodyMatteHoldsTheLimbs(c.limbs, c.body, person), c.expected) << c.name;
    }
}

TEST(SegmentationWindow, SubjectBoxGrownForLostLimbsWithinThePhoto) {
    struct Case {
        const char* name;
        Matte coarse;
        int photoWidth, photoHeight;
        std::optional<PixelRect> expected;
    };
    const std::vector<Case> cases = {
        // Cells 4..5 of 10 over 100 pixels: 40..60, grown by 0.15 x 20 = 3.
        {"in the middle", rectMatte(10, 10, 4, 4, 6, 6), 100, 100, PixelRect{37, 37, 26, 26}},
        // Each axis stretched by its own factor; grown by the longer side (40).
        {"stretched", rectMatte(10, 10, 4, 4, 6, 6), 100, 200, PixelRect{34, 74, 32, 52}},
        {"at the photo's edge", rectMatte(10, 10, 0, 6, 3, 10), 100, 100, PixelRect{0, 54, 36, 46}},
        {"whole photo", Matte(4, 4, 1.0f), 50, 30, PixelRect{0, 0, 50, 30}},
        {"no subject", Matte(10, 10, 0.4f), 100, 100, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(segmentationWindow(c.coarse, c.photoWidth, c.photoHeight), c.expected) << c.name;
    }
    // An arm the matte lost, out to x = 80: the box 40..80 x 40..60, grown by 0.15 x 40 = 6.
    EXPECT_EQ(segmentationWindow(rectMatte(10, 10, 4, 4, 6, 6), 100, 100, {{55, 50, 80, 50}}),
              (PixelRect{34, 34, 52, 32}));
    // No limbs: the same as without.
    EXPECT_EQ(segmentationWindow(rectMatte(10, 10, 4, 4, 6, 6), 100, 100, {}),
              (PixelRect{37, 37, 26, 26}));
}

TEST(SegmentedMatte, TheAnswerLandsOnItsWindowAtTheSegmentationsScale) {
    // A 4 x 2 answer over the window (20, 40, 40 x 20) of a 100 x 100 photo: a tenth of the
    // photo's scale, so a 10 x 10 matte whose cells (2..5, 4..5) hold the answer.
    Trimap decided(4, 2, probableBackground);
    decided.at(0, 0) = subject;
    decided.at(3, 1) = probableSubject;
    decided.at(1, 1) = background;
    const auto matte = segmentedMatte(decided, {20, 40, 40, 20}, 100, 100);
    ASSERT_EQ(matte.width, 10);
    ASSERT_EQ(matte.height, 10);
    for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 10; ++x) {
            const bool isSubject = (x == 2 && y == 4) || (x == 5 && y == 5);
            EXPECT_EQ(matte.at(x, y), isSubject ? 1.0f : 0.0f) << x << "," << y;
        }
    }
}

// A dark figure on a light photo: a body and an arm that the coarse matte lost.
Bitmap figure(int w, int h) {
    Bitmap b{w, h, std::vector<std::uint8_t>(static_cast<std::size_t>(w) * h * 3, 230)};
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const bool body = x >= 400 && x < 600 && y >= 200 && y < 1000;
            const bool arm = x >= 600 && x < 700 && y >= 400 && y < 440;
            if (body || arm) {
                for (int c = 0; c < 3; ++c) {
                    b.rgb[(static_cast<std::size_t>(y) * w + x) * 3 + c] = 30;
                }
            }
        }
    }
    return b;
}

TEST(SegmentedPersonMatte, TheSegmentationSeesABoundedWindowAndRedrawsTheOutline) {
    const int w = 1000, h = 1200;
    const auto photo = figure(w, h);
    const auto coarse = rectMatte(100, 120, 40, 20, 60, 100); // the body only
    int calls = 0;
    const ColourSegmentation darkIsSubject = [&](const Bitmap& picture, const Trimap& trimap) {
        ++calls;
        EXPECT_EQ(picture.width, trimap.width);
        EXPECT_EQ(picture.height, trimap.height);
        EXPECT_EQ(std::max(picture.width, picture.height), segmentationSide);
        Trimap out(picture.width, picture.height);
        for (int y = 0; y < picture.height; ++y) {
            for (int x = 0; x < picture.width; ++x) {
                out.at(x, y) = picture.at(x, y, 0) < 128 ? probableSubject : probableBackground;
            }
        }
        return std::optional{out};
    };
    const auto redrawn = scaledMatte(segmentedPersonMatte(coarse, photo, darkIsSubject), w, h);
    EXPECT_EQ(calls, 1);
    EXPECT_GE(redrawn.at(650, 420), 0.5f); // the arm is back
    EXPECT_GE(redrawn.at(500, 600), 0.5f);
    EXPECT_LT(redrawn.at(300, 600), 0.5f);
    EXPECT_LT(redrawn.at(650, 500), 0.5f);
}

TEST(SegmentedPersonMatte, TheSalientRegionHoldingThePersonIsProbableSubject) {
    // The matte holds the body x 400..600 of 1000 x 1200; the salient matte (the whole photo
    // on a 100 x 120 grid) holds it with a coat 300..700 beside it. A segmentation that keeps
    // what it is told shows what the trimap said beside the body.
    const auto photo = figure(1000, 1200);
    const auto coarse = rectMatte(100, 120, 40, 20, 60, 100);
    const ColourSegmentation keepsTheTrimap = [](const Bitmap&, const Trimap& trimap) {
        return std::optional{trimap};
    };
    const auto besideTheBody = [&](const std::optional<Matte>& salient) {
        const auto redrawn = scaledMatte(
            segmentedPersonMatte(coarse, photo, keepsTheTrimap, {}, {}, salient), 1000, 1200);
        return redrawn.at(620, 600);
    };
    EXPECT_GE(besideTheBody(rectMatte(100, 120, 30, 20, 70, 100)), 0.5f);
    EXPECT_LT(besideTheBody(std::nullopt), 0.5f);
    // A salient region apart from the person is not theirs.
    EXPECT_LT(besideTheBody(rectMatte(100, 120, 62, 20, 70, 100)), 0.5f);
}

TEST(SegmentedPersonMatte, TheLimbsOfThePersonsPoseAreSureAndWidenTheWindow) {
    // The matte's window is x 280..720, y 80..1120 of the photo; the pose model looks at the
    // square 1.5 times its longer side around it: 1560 pixels from (-280, -180). The matte
    // lost the arm, which the pose finds from the shoulder (590, 420) to the wrist (690, 420);
    // with the hand the arm reaches 701, and the window grows to 280..822.
    const auto photo = figure(1000, 1200);
    const auto coarse = rectMatte(100, 120, 40, 20, 60, 100);
    struct Joint {
        int joint;
        double x, y;
    };
    const auto poseOf = [](std::vector<Joint> joints) {
        return PoseModelCall{[joints](const Bitmap& input) {
            EXPECT_EQ(input.width, poseInputSize);
            EXPECT_EQ(input.height, poseInputSize);
            std::vector<float> out(17 * 3, 0.0f);
            for (const auto& j : joints) {
                out[j.joint * 3] = static_cast<float>((j.y + 180) / 1560);
                out[j.joint * 3 + 1] = static_cast<float>((j.x + 280) / 1560);
                out[j.joint * 3 + 2] = 0.8f;
            }
            return out;
        }};
    };
    const std::vector<Joint> trunk = {{5, 450, 420}, {6, 590, 420}, {11, 450, 900}, {12, 590, 900}};
    auto withArm = trunk;
    withArm.insert(withArm.end(), {{8, 645, 420}, {10, 690, 420}});
    // Someone beside the person: every joint off the matte.
    const std::vector<Joint> beside = {{5, 750, 420}, {6, 850, 420}, {8, 650, 420}, {10, 690, 420}};
    struct Case {
        const char* name;
        PoseModelCall pose;
        int pictureWidth;
        TrimapLabel onArm;
    };
    const std::vector<Case> cases = {
        {"the person's pose", poseOf(withArm), 375, subject},
        {"no pose model", PoseModelCall{}, 305, probableBackground},
        {"someone else's pose", poseOf(beside), 305, probableBackground},
    };
    for (const auto& c : cases) {
        TrimapLabel onArm = background;
        int width = 0;
        const ColourSegmentation look = [&](const Bitmap& picture, const Trimap& trimap) {
            width = picture.width;
            // (650, 420) of the photo: both windows start at x 280, y 80, at about 0.69 of it.
            onArm = trimap.at(256, 235);
            return std::optional<Trimap>{};
        };
        segmentedPersonMatte(coarse, photo, look, c.pose);
        EXPECT_EQ(width, c.pictureWidth) << c.name;
        EXPECT_EQ(onArm, c.onArm) << c.name;
    }
}

TEST(SegmentedPersonMatte, TheBodyMatteOfTheWindowsSquareIsWhereTheSegmentationStarts) {
    // The coarse matte lost the arm (600..700 x 400..440); a body matte that sees the whole
    // dark figure brings it back. The window is x 280..720, y 80..1120; (650, 420) lies at
    // (256, 235) of its 305 x 720 picture.
    const auto photo = figure(1000, 1200);
    const auto coarse = rectMatte(100, 120, 40, 20, 60, 100);
    const PersonMatteCall darkIsBody = [](const Bitmap& input) {
        EXPECT_EQ(input.width, bodyMatteSize);
        EXPECT_EQ(input.height, bodyMatteSize);
        std::vector<float> out(static_cast<std::size_t>(input.width) * input.height);
        for (int y = 0; y < input.height; ++y) {
            for (int x = 0; x < input.width; ++x) {
                out[static_cast<std::size_t>(y) * input.width + x] = input.at(x, y, 0) < 128;
            }
        }
        return out;
    };
    const PersonMatteCall seesNobody = [](const Bitmap& input) {
        return std::vector<float>(static_cast<std::size_t>(input.width) * input.height, 0.1f);
    };
    const PersonMatteCall wrongSize = [](const Bitmap&) {
        return std::vector<float>(9, 1.0f);
    };
    struct Case {
        const char* name;
        PersonMatteCall bodyMatte;
        bool armIsSubject;
    };
    const std::vector<Case> cases = {
        {"the body matte", darkIsBody, true},
        {"no body matte", PersonMatteCall{}, false},
        {"a body matte that sees nobody", seesNobody, false},
        {"an answer of the wrong size", wrongSize, false},
    };
    for (const auto& c : cases) {
        TrimapLabel onArm = background, beside = subject;
        const ColourSegmentation look = [&](const Bitmap&, const Trimap& trimap) {
            onArm = trimap.at(256, 235);
            beside = trimap.at(256, 300); // (650, 513): below the arm
            return std::optional<Trimap>{};
        };
        segmentedPersonMatte(coarse, photo, look, PoseModelCall{}, c.bodyMatte);
        EXPECT_EQ(onArm == subject || onArm == probableSubject, c.armIsSubject) << c.name;
        EXPECT_TRUE(beside == background || beside == probableBackground) << c.name;
    }
}

TEST(SegmentedPersonMatte, TheCoarseMatteStaysWhenTheSegmentationCannotDecide) {
    const auto photo = figure(1000, 1200);
    int calls = 0;
    const ColourSegmentation undecided = [&](const Bitmap&, const Trimap&) {
        ++calls;
        return std::optional<Trimap>{};
    };
    const ColourSegmentation wrongSize = [&](const Bitmap&, const Trimap&) {
        ++calls;
        return std::optional{Trimap(3, 3, subject)};
    };
    // The cameraman's dark coat on the grass: the answer kept his head alone.
    const ColourSegmentation headOnly = [&](const Bitmap&, const Trimap& trimap) {
        ++calls;
        Trimap answer(trimap.width, trimap.height, background);
        for (int y = 0; y < trimap.height / 8; ++y) {
            for (int x = 0; x < trimap.width; ++x) {
                answer.at(x, y) = subject;
            }
        }
        return std::optional{answer};
    };
    struct Case {
        const char* name;
        Matte coarse;
        ColourSegmentation segmentation;
        int expectedCalls;
    };
    const std::vector<Case> cases = {
        {"cannot decide", rectMatte(100, 120, 40, 20, 60, 100), undecided, 1},
        {"an answer that loses most of the body", rectMatte(100, 120, 40, 20, 60, 100), headOnly,
         1},
        {"answer of the wrong size", rectMatte(100, 120, 40, 20, 60, 100), wrongSize, 1},
        // A subject filling the photo leaves no background to learn from.
        {"no sure background", Matte(100, 120, 1.0f), undecided, 0},
        {"no subject", Matte(100, 120, 0.0f), undecided, 0},
        {"no segmentation", rectMatte(100, 120, 40, 20, 60, 100), ColourSegmentation{}, 0},
    };
    for (const auto& c : cases) {
        calls = 0;
        const auto result = segmentedPersonMatte(c.coarse, photo, c.segmentation);
        EXPECT_EQ(calls, c.expectedCalls) << c.name;
        EXPECT_EQ(result.width, c.coarse.width) << c.name;
        EXPECT_EQ(result.values, c.coarse.values) << c.name;
    }
}

} // namespace
} // namespace modaro::vision
