// Finding an object's subject by colour: the seed box, the trimap, the regions kept, the
// refusal of specks and near-empty answers, and the soft outline.
#include "vision/subject_segmentation.hpp"

#include <array>
#include <gtest/gtest.h>

namespace modaro::vision {
namespace {

TEST(SubjectSeedBox, JoinsObjectsButNotPeopleSurfacesOrUnsureOnes) {
    struct Case {
        const char* name;
        std::vector<DetectedObject> objects;
        std::optional<Box> expected;
    };
    const std::vector<Case> cases = {
        {"nothing found", {}, std::nullopt},
        {"one mug", {{"Mug", 0.5f, {0.2, 0.3, 0.2, 0.4}}}, Box{0.2, 0.3, 0.2, 0.4}},
        {"two objects joined",
         {{"Mug", 0.5f, {0.1, 0.1, 0.2, 0.2}}, {"Bottle", 0.4f, {0.5, 0.4, 0.1, 0.5}}},
         Box{0.1, 0.1, 0.5, 0.8}},
        {"people, tables and unsure objects left out",
         {{"Person", 0.9f, {0.0, 0.0, 0.5, 1.0}},
          {"Table", 0.8f, {0.0, 0.5, 1.0, 0.5}},
          {"Desk", 0.8f, {0.0, 0.6, 1.0, 0.4}},
          {"Box", 0.2f, {0.7, 0.7, 0.1, 0.1}},
          {"Coffee cup", 0.3f, {0.4, 0.3, 0.2, 0.2}}},
         Box{0.4, 0.3, 0.2, 0.2}},
    };
    for (const auto& c : cases) {
        const auto seed = subjectSeedBox(c.objects);
        ASSERT_EQ(seed.has_value(), c.expected.has_value()) << c.name;
        if (seed) {
            for (int k = 0; k < 4; ++k) {
                EXPECT_NEAR((*seed)[k], (*c.expected)[k], 1e-9) << c.name << " " << k;
            }
        }
    }
}

TEST(SubjectTrimap, BorderIsBackgroundSeedProbableSubject) {
    const int w = 200, h = 100;
    // Without a seed: the middle within middleInset of each side.
    const auto middle = subjectTrimap(w, h, std::nullopt);
    EXPECT_EQ(middle.at(0, 50), TrimapLabel::background);
    EXPECT_EQ(middle.at(199, 99), TrimapLabel::background);
    EXPECT_EQ(middle.at(100, 50), TrimapLabel::probableSubject);
    EXPECT_EQ(middle.at(8, 50), TrimapLabel::probableBackground); // 4 % from the side
    EXPECT_EQ(middle.at(16, 50), TrimapLabel::probableSubject);   // 8 %

    // A seed box grown by a tenth of its size; a seed reaching the edge still leaves the
    // border band as background, so the segmentation has background to learn from.
    const auto seeded = subjectTrimap(w, h, Box{0.5, 0.0, 0.5, 1.0});
    EXPECT_EQ(seeded.at(199, 50), TrimapLabel::background);
    EXPECT_EQ(seeded.at(100, 0), TrimapLabel::background);
    EXPECT_EQ(seeded.at(95, 50), TrimapLabel::probableSubject);    // inside the margin
    EXPECT_EQ(seeded.at(85, 50), TrimapLabel::probableBackground); // beyond it
    EXPECT_EQ(seeded.at(150, 50), TrimapLabel::probableSubject);
}

Trimap decidedFrom(const std::vector<std::string>& rows) {
    Trimap t(static_cast<int>(rows[0].size()), static_cast<int>(rows.size()));
    for (int y = 0; y < t.height; ++y) {
        for (int x = 0; x < t.width; ++x) {
            const char c = rows[y][x];
            t.at(x, y) = c == '#'   ? TrimapLabel::subject
                         : c == '+' ? TrimapLabel::probableSubject
                         : c == '-' ? TrimapLabel::probableBackground
                                    : TrimapLabel::background;
        }
    }
    return t;
}

TEST(SubjectRegions, KeepsLargeRegionsAndDropsSpecks) {
    const auto matte = subjectRegions(decidedFrom({
        "..........",
        ".+++#..+..",
        ".++++.....",
        ".++++..++.",
        "-......++.",
        "..........",
    }));
    // The large region (12) and the second object (4, above a fifth of it) stay; the speck
    // (1) goes.
    EXPECT_EQ(matte.at(1, 1), 1.0f);
    EXPECT_EQ(matte.at(4, 1), 1.0f);
    EXPECT_EQ(matte.at(7, 3), 1.0f);
    EXPECT_EQ(matte.at(7, 1), 0.0f);
    EXPECT_EQ(matte.at(0, 4), 0.0f);
    EXPECT_EQ(subjectRegions(decidedFrom({"--..", "...."})).values, std::vector<float>(8, 0.0f));
}

Matte matteFrom(const std::vector<std::string>& rows) {
    Matte m(static_cast<int>(rows[0].size()), static_cast<int>(rows.size()));
    for (int y = 0; y < m.height; ++y) {
        for (int x = 0; x < m.width; ++x) {
            m.at(x, y) = rows[y][x] == '#' ? 1.0f : 0.0f;
        }
    }
    return m;
}

TEST(SeparableSubject, RefusesNothingSpecksAndTooLittle) {
    struct Case {
        const char* name;
        std::vector<std::string> rows;
        double minimumShare;
        bool expected;
    };
    const std::vector<Case> cases = {
        {"one solid subject", {"......", ".###..", ".###..", "......"}, 0.01, true},
        {"nothing", {"....", "...."}, 0.01, false},
        {"one subject and a speck", {"###...", "###..#", "......"}, 0.01, true},
        {"a subject below the share", {"#.......", "........"}, 0.1, false},
        {"the same kept by a lower share", {"#.......", "........"}, 0.05, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(separableSubject(matteFrom(c.rows), c.minimumShare), c.expected) << c.name;
    }
}

TEST(SeparableSubject, SeveralThingsAreASubjectSpecksAreNot) {
    // On a 40 x 30 picture a region under speckShare of it (2.4 pixels) is a speck.
    struct Case {
        const char* name;
        std::vector<std::array<int, 4>> rects; // x, y, width, height
        bool expected;
    };
    const std::vector<Case> cases = {
        // Segmentation scatter: six specks of 2 pixels.
        {"specks only",
         {{2, 2, 2, 1},
          {10, 5, 2, 1},
          {18, 9, 1, 2},
          {26, 13, 2, 1},
          {33, 18, 1, 2},
          {5, 25, 2, 1}},
         false},
        // Five things on a table, none of them half of what is kept.
        {"several things, none the half",
         {{2, 2, 3, 3}, {10, 3, 4, 2}, {20, 8, 3, 3}, {6, 20, 2, 3}, {30, 22, 3, 3}},
         true},
        {"one thing and specks", {{5, 5, 6, 6}, {20, 20, 2, 1}, {30, 5, 1, 2}}, true},
    };
    for (const auto& c : cases) {
        Matte m(40, 30);
        for (const auto& [x0, y0, w, h] : c.rects) {
            for (int y = y0; y < y0 + h; ++y) {
                for (int x = x0; x < x0 + w; ++x) {
                    m.at(x, y) = 1.0f;
                }
            }
        }
        EXPECT_EQ(separableSubject(m, 0.01), c.expected) << c.name;
    }
}

TEST(HoldsASubject, AtLeastTheSmallestSubjectsShare) {
    Matte salient(20, 10);
    EXPECT_FALSE(holdsASubject(salient));
    salient.at(3, 3) = 0.6f; // 1 of 200 pixels: under minimumSubjectShare
    EXPECT_FALSE(holdsASubject(salient));
    salient.at(4, 3) = 0.6f;
    EXPECT_TRUE(holdsASubject(salient));
    EXPECT_FALSE(holdsASubject(Matte{}));
}

TEST(KeepsTheBackground, AnAnswerIsJudgedByTheSalientMatte) {
    // The salient matte: a thin upright subject in the middle (a rocket between towers).
    const auto salient = matteFrom({"........", "...##...", "...##...", "...##...", "........"});
    struct Case {
        const char* name;
        std::vector<std::string> answer;
        bool expected;
    };
    const std::vector<Case> cases = {
        {"the subject kept", {"........", "...##...", "...##...", "...##...", "........"}, false},
        {"the sky around it kept, the subject dropped",
         {"........", ".##..##.", ".##..##.", ".##..##.", "........"},
         true},
        {"the subject with some background",
         {"........", "..###...", "..###...", "..###...", "........"},
         false},
        {"everything", {"########", "########", "########", "########", "########"}, false},
        {"nothing", {"........", "........", "........", "........", "........"}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(keepsTheBackground(matteFrom(c.answer), salient), c.expected) << c.name;
    }
    // A salient matte of one kind all over judges nothing.
    EXPECT_FALSE(keepsTheBackground(matteFrom({"##..", "##.."}), matteFrom({"....", "...."})));
}

TEST(FrameContact, SubjectsThatRunIntoTheFrameAndOnesThatFillIt) {
    struct Case {
        const char* name;
        int x0, y0, x1, y1; // the subject's rectangle on a 40 x 40 matte
        bool touches;
        bool fills;
    };
    const std::vector<Case> cases = {
        {"in the middle", 10, 10, 30, 30, false, false},
        {"runs into the left side", 0, 5, 20, 35, true, false},
        {"grazes a side", 0, 18, 20, 24, false, false},
        {"a face cut by three sides", 0, 0, 30, 40, true, false},
        {"the whole picture", 0, 0, 40, 40, true, true},
        {"all but a frame of the band's width", frameBand, frameBand, 40 - frameBand,
         40 - frameBand, false, false},
    };
    for (const auto& c : cases) {
        Matte matte(40, 40);
        for (int y = c.y0; y < c.y1; ++y) {
            for (int x = c.x0; x < c.x1; ++x) {
                matte.at(x, y) = 0.9f;
            }
        }
        EXPECT_EQ(touchesTheFrame(matte), c.touches) << c.name;
        EXPECT_EQ(fillsTheFrame(matte), c.fills) << c.name;
    }
    EXPECT_FALSE(touchesTheFrame(Matte{}));
    EXPECT_FALSE(fillsTheFrame(Matte{}));
}

TEST(FramedInGrey, ThePhotoInsideAGreyFrameAndBackOut) {
    // A 10 x 10 red photo in a 12 x 12 view: the frame is a tenth of the photo on each side,
    // one view pixel here.
    Bitmap photo{10, 10, std::vector<std::uint8_t>(300, 0)};
    for (std::size_t i = 0; i < photo.rgb.size(); i += 3) {
        photo.rgb[i] = 200;
    }
    const auto framed = framedInGrey(photo, 12);
    ASSERT_EQ(framed.width, 12);
    ASSERT_EQ(framed.height, 12);
    for (const auto& [x, y] : {std::pair{0, 0}, {11, 5}, {5, 0}, {5, 11}}) {
        EXPECT_EQ(framed.at(x, y, 0), frameGrey) << x << "," << y;
        EXPECT_EQ(framed.at(x, y, 1), frameGrey) << x << "," << y;
    }
    for (const auto& [x, y] : {std::pair{1, 1}, {10, 10}, {6, 6}}) {
        EXPECT_EQ(framed.at(x, y, 0), 200) << x << "," << y;
        EXPECT_EQ(framed.at(x, y, 1), 0) << x << "," << y;
    }

    // The view's matte marks the photo's left half: its photo part, stretched back over
    // the whole square, marks the left half of it and nothing of the frame.
    Matte view(12, 12);
    for (int y = 1; y <= 10; ++y) {
        for (int x = 1; x <= 5; ++x) {
            view.at(x, y) = 1.0f;
        }
    }
    const auto unframed = unframedMatte(view);
    ASSERT_EQ(unframed.width, 12);
    for (int y = 0; y < 12; ++y) {
        for (int x = 0; x < 12; ++x) {
            if (x < 6) {
                EXPECT_GT(unframed.at(x, y), 0.8f) << x << "," << y;
            } else {
                EXPECT_LT(unframed.at(x, y), 0.2f) << x << "," << y;
            }
        }
    }
}

TEST(CloserLook, OnlyASmallSubjectIsLookedAtAgain) {
    struct Case {
        const char* name;
        int x0, y0, x1, y1; // the subject's rectangle on a 100 x 100 matte
        std::optional<Box> expected;
    };
    const std::vector<Case> cases = {
        {"a small subject: its box grown by the margin", 40, 20, 60, 60,
         Box{0.37, 0.14, 0.26, 0.52}},
        {"grown beyond the photo's edge: cut there", 0, 0, 20, 20, Box{0.0, 0.0, 0.23, 0.23}},
        {"a large subject", 10, 10, 80, 80, std::nullopt},
        {"a long thin one across the photo", 0, 45, 100, 55, Box{0.0, 0.435, 1.0, 0.13}},
        {"nothing marked", 0, 0, 0, 0, std::nullopt},
    };
    for (const auto& c : cases) {
        Matte matte(100, 100);
        for (int y = c.y0; y < c.y1; ++y) {
            for (int x = c.x0; x < c.x1; ++x) {
                matte.at(x, y) = 1.0f;
            }
        }
        const auto box = closerLook(matte);
        ASSERT_EQ(box.has_value(), c.expected.has_value()) << c.name;
        if (box) {
            for (int k = 0; k < 4; ++k) {
                EXPECT_NEAR((*box)[k], (*c.expected)[k], 1e-9) << c.name << " " << k;
            }
        }
    }
}

TEST(CloserLook, TheCloserViewTakesItsBoxAtItsFinerResolution) {
    // The whole photo's matte says nothing; the closer view of the box in the middle quarter
    // marks its left half.
    const Matte whole(10, 10, 0.0f);
    Matte closer(10, 10);
    for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 5; ++x) {
            closer.at(x, y) = 1.0f;
        }
    }
    const Box box{0.25, 0.25, 0.5, 0.5};
    const auto matte = withCloserLook(whole, closer, box, 100, 100);
    ASSERT_EQ(matte.width, 20);
    ASSERT_EQ(matte.height, 20);
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 20; ++x) {
            const bool inBox = x >= 5 && x < 15 && y >= 5 && y < 15;
            const bool marked = inBox && x < 10;
            EXPECT_EQ(matte.at(x, y) >= 0.5f, marked) << x << "," << y;
        }
    }
    // Never larger than the photo.
    const auto small = withCloserLook(whole, closer, box, 12, 15);
    EXPECT_EQ(small.width, 12);
    EXPECT_EQ(small.height, 15);
}

TEST(WithSureObjects, WeakEvidenceInsideASureObjectsBoxIsTheSubject) {
    // A 10 x 10 matte whose left half (x < 5) the object's box covers.
    const Box leftHalf{0.0, 0.0, 0.5, 1.0};
    struct Case {
        const char* name;
        std::vector<DetectedObject> objects;
        float value;
        float inside;  // the value found in the box
        float outside; // and beside it
    };
    const std::vector<Case> cases = {
        {"a sure animal: a third is subject", {{"Cat", 0.9f, leftHalf}}, 0.3f, 0.5625f, 0.3f},
        {"the evidence's threshold is one half", {{"Cat", 0.9f, leftHalf}}, 0.2f, 0.5f, 0.2f},
        {"below it: still short of one half", {{"Cat", 0.9f, leftHalf}}, 0.15f, 0.3f, 0.15f},
        {"sure background stays", {{"Cat", 0.9f, leftHalf}}, 0.05f, 0.05f, 0.05f},
        {"sure subject stays", {{"Cat", 0.9f, leftHalf}}, 1.0f, 1.0f, 1.0f},
        {"an unsure find changes nothing", {{"Cat", 0.6f, leftHalf}}, 0.3f, 0.3f, 0.3f},
        {"nor does a person", {{"Person", 0.95f, leftHalf}}, 0.3f, 0.3f, 0.3f},
        {"nor a table", {{"Table", 0.95f, leftHalf}}, 0.3f, 0.3f, 0.3f},
        {"nothing found", {}, 0.3f, 0.3f, 0.3f},
    };
    for (const auto& c : cases) {
        const auto matte = withSureObjects(Matte(10, 10, c.value), c.objects);
        ASSERT_EQ(matte.values.size(), 100u) << c.name;
        for (int y = 0; y < 10; ++y) {
            EXPECT_NEAR(matte.at(2, y), c.inside, 1e-6) << c.name;
            EXPECT_NEAR(matte.at(4, y), c.inside, 1e-6) << c.name;
            EXPECT_NEAR(matte.at(5, y), c.outside, 1e-6) << c.name;
        }
    }
}

TEST(SoftenedOutline, TwoValuedEdgeBecomesARamp) {
    const auto hard = matteFrom({"....####", "....####", "....####"});
    const auto soft = softenedOutline(hard, 1);
    // Deep inside and far outside stay sure; the two columns at the step are in between.
    EXPECT_FLOAT_EQ(soft.at(0, 1), 0.0f);
    EXPECT_FLOAT_EQ(soft.at(7, 1), 1.0f);
    EXPECT_NEAR(soft.at(3, 1), 1.0f / 3, 1e-6);
    EXPECT_NEAR(soft.at(4, 1), 2.0f / 3, 1e-6);
    EXPECT_EQ(softenedOutline(hard, 0).values, hard.values);
}

} // namespace
} // namespace modaro::vision
