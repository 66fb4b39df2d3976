// The cut-out's decisions over small pictures and fake detectors: which instances exist,
// which one person mode keeps, the sizes, the fallback and the matte's edges.
#include "vision/cutout.hpp"
#include "vision/instances.hpp"
#include "vision/matte.hpp"
#include "vision/subject_segmentation.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>

namespace modaro::vision {
namespace {

// Builds a one-row observation whose width is the number of labels, so each label is one pixel.
// The instance set is given separately, so it may list labels that have no pixels and may omit
// labels that do appear.
InstanceObservation observationOf(std::vector<std::uint8_t> labels, InstanceSet all) {
    InstanceObservation o;
    o.width = static_cast<int>(labels.size());
    o.height = 1;
    o.labels = std::move(labels);
    o.allInstances = std::move(all);
    return o;
}

// largestInstance counts pixels only for labels that are in the set, and never for label 0. It
// returns a one-element set holding the largest, and the smaller label wins ties. A listed
// instance with no pixels is still chosen when it is the only one, and an empty set gives an empty
// result.
TEST(LargestInstance, CountsPixelsAndKeepsTheSmallerLabelOnTies) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> labels;
        InstanceSet all;
        InstanceSet expected;
    };
    const std::vector<Case> cases = {
        {"first larger", {1, 1, 2, 0, 0, 0}, {1, 2}, {1}},
        {"second larger", {1, 2, 2, 0}, {1, 2}, {2}},
        {"tie keeps smaller", {2, 1, 0, 0}, {1, 2}, {1}},
        {"tie among later labels", {3, 3, 2, 2, 1}, {1, 2, 3}, {2}},
        {"background never counts", {0, 0, 0, 0, 5}, {5}, {5}},
        {"label 255 counted", {255, 255, 1}, {1, 255}, {255}},
        {"labels outside the set are ignored", {7, 7, 7, 1, 2, 2}, {1, 2}, {2}},
        {"an instance without pixels", {0, 0}, {4}, {4}},
        {"no instances", {0, 0, 0}, {}, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(largestInstance(observationOf(c.labels, c.all)), c.expected) << c.name;
    }
}

// The second argument is a count of people, and the cases show that labels 1 up to that count are
// the people. The largest person is chosen even when a later label covers more pixels, and ties
// keep the smaller label. With zero people the choice falls back to the largest of all instances.
TEST(LargestPerson, PeopleBeforeAnyLargerRegion) {
    // Labels 1 and 2 are people; 3 is a region off the backdrop or an object (a crowd, a
    // lawn) larger than either, which person mode kept before, leaving the people out.
    struct Case {
        const char* name;
        std::vector<std::uint8_t> labels;
        InstanceSet all;
        std::size_t people;
        InstanceSet expected;
    };
    const std::vector<Case> cases = {
        {"crowd larger than both people", {1, 2, 2, 3, 3, 3, 3}, {1, 2, 3}, 2, {2}},
        {"tie between people keeps the smaller label", {1, 2, 3, 3, 3}, {1, 2, 3}, 2, {1}},
        {"no person: the largest of all", {1, 2, 2}, {1, 2}, 0, {2}},
        {"no instance", {0, 0}, {}, 0, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(largestPerson(observationOf(c.labels, c.all), c.people), c.expected) << c.name;
    }
}

// Constructing Matte(width, 1) first sets width and height to match the vector that then replaces
// the values.
Matte rowMatte(std::vector<float> values) {
    Matte m(static_cast<int>(values.size()), 1);
    m.values = std::move(values);
    return m;
}

TEST(ComposeInstances, EarlierCandidatesClaimPixelsAndSmallRemaindersAreDropped) {
    const std::vector<Matte> candidates = {
        rowMatte({0.9f, 0.9f, 0.9f, 0.2f, 0.0f, 0.0f, 0.0f, 0.0f}), // a person
        rowMatte({0.0f, 0.8f, 0.8f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f}), // inside the person
        rowMatte({0.0f, 0.0f, 0.0f, 0.0f, 0.7f, 0.6f, 0.0f, 0.0f}), // an object
        rowMatte({0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.5f, 0.4f}), // a speck
        Matte(3, 1, 1.0f),                                          // a different grid
    };
    const auto o = composeInstances(8, 1, candidates, 2);
    EXPECT_EQ(o.labels, (std::vector<std::uint8_t>{1, 1, 1, 0, 2, 2, 0, 0}));
    EXPECT_EQ(o.allInstances, (InstanceSet{1, 2}));
    ASSERT_EQ(o.soft.size(), 2u);
    EXPECT_FLOAT_EQ(o.soft[1].values[4], 0.7f);
}

// There are 300 one-pixel candidates and a minimum of 1. The first 255 become labels 1 to 255 on
// pixels 0 to 254, and the rest get no label, because labels are bytes and 0 is background.
TEST(ComposeInstances, LabelsStopAt255) {
    std::vector<Matte> candidates;
    for (int i = 0; i < 300; ++i) {
        Matte m(300, 1);
        m.values[i] = 1.0f;
        candidates.push_back(m);
    }
    const auto o = composeInstances(300, 1, candidates, 1);
    ASSERT_EQ(o.allInstances.size(), 255u);
    EXPECT_EQ(o.allInstances.front(), 1);
    EXPECT_EQ(o.allInstances.back(), 255);
    EXPECT_EQ(o.labels[254], 255);
    EXPECT_EQ(o.labels[255], 0);
}

// instancesMatte rebuilds the soft matte of the chosen labels from composeInstances' output. Each
// instance brings its own soft values, including values too weak to be labelled, such as 0.3 and
// 0.2. On the pixel that both instances cover, 0.3 results rather than 0.2. An empty choice gives
// all zeros.
TEST(InstancesMatte, KeepsChosenInstancesAndTheirSoftEdgesOnly) {
    const std::vector<Matte> candidates = {
        rowMatte({0.9f, 0.3f, 0.0f, 0.0f, 0.0f}),
        rowMatte({0.0f, 0.2f, 0.4f, 0.8f, 0.6f}),
    };
    const auto o = composeInstances(5, 1, candidates, 1);
    ASSERT_EQ(o.allInstances, (InstanceSet{1, 2}));
    EXPECT_EQ(instancesMatte(o, {1}).values, (std::vector<float>{0.9f, 0.3f, 0.0f, 0.0f, 0.0f}));
    EXPECT_EQ(instancesMatte(o, {2}).values, (std::vector<float>{0.0f, 0.2f, 0.4f, 0.8f, 0.6f}));
    EXPECT_EQ(instancesMatte(o, {1, 2}).values, (std::vector<float>{0.9f, 0.3f, 0.4f, 0.8f, 0.6f}));
    EXPECT_EQ(instancesMatte(o, {}).values, (std::vector<float>(5, 0.0f)));
}

// boundedSize scales the size so that the longer side equals the limit when it exceeds the limit,
// and keeps the aspect ratio; smaller sizes are left unchanged. For example, 6000 x 4000 at 512
// gives 512 x 341.33, which comes out as 341. 9000 x 1 would give 0.47 on the short side but is
// kept at 1.
TEST(CutoutSizes, LongerSideBoundedAspectKept) {
    struct Case {
        int w, h, limit, ew, eh;
    };
    const std::vector<Case> cases = {
        {6000, 4000, 4200, 4200, 2800}, {3000, 2000, 4200, 3000, 2000},
        {4000, 6000, 4200, 2800, 4200}, {4200, 4200, 4200, 4200, 4200},
        {8400, 10, 4200, 4200, 5},      {9000, 1, 4200, 4200, 1},
        {6000, 4000, 512, 512, 341},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(boundedSize(c.w, c.h, c.limit), std::make_pair(c.ew, c.eh))
            << c.w << "x" << c.h << " at " << c.limit;
    }
}

// A 256 x 256 matte with its left half set is stretched to 600 x 100, each axis scaled on its own.
// The boundary lands near x = 300, so x = 297 is inside and x = 302 outside, which leaves a few
// pixels for interpolation.
TEST(ScaledMatte, StretchesEachAxisOverThePicture) {
    Matte half(256, 256);
    for (int y = 0; y < 256; ++y) {
        for (int x = 0; x < 128; ++x) {
            half.at(x, y) = 1.0f;
        }
    }
    const auto scaled = scaledMatte(half, 600, 100);
    ASSERT_EQ(scaled.width, 600);
    ASSERT_EQ(scaled.height, 100);
    EXPECT_FLOAT_EQ(scaled.at(0, 0), 1.0f);
    EXPECT_FLOAT_EQ(scaled.at(297, 50), 1.0f);
    EXPECT_FLOAT_EQ(scaled.at(302, 50), 0.0f);
    EXPECT_FLOAT_EQ(scaled.at(599, 99), 0.0f);
}

// Builds a row-major RGB bitmap with three bytes per pixel and asks the callback for each pixel's
// colour. Sizes and offsets are computed in size_t, so large pictures do not overflow int.
Bitmap filled(int w, int h, std::function<std::array<std::uint8_t, 3>(int, int)> colour) {
    Bitmap b{w, h, std::vector<std::uint8_t>(static_cast<std::size_t>(w) * h * 3)};
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const auto c = colour(x, y);
            for (int k = 0; k < 3; ++k) {
                b.rgb[(static_cast<std::size_t>(y) * w + x) * 3 + k] = c[k];
            }
        }
    }
    return b;
}

// The coarse value is 1 at x = 200, 0.5 at x = 208 and 0 at x = 216, so it is wrong only to the
// right of the true edge. The test sums the absolute error along row 100 against that edge. The
// refined matte must cut the error by more than two thirds, and away from the edge it must be
// exactly 0 or 1.
TEST(RefinedMatte, MovesACoarseEdgeOntoThePhotosEdgeAndClearsTheBackground) {
    // A dark subject left of x = 200 on a light background; the coarse matte's edge is
    // soft over 16 pixels and 8 pixels off.
    const int w = 400, h = 200;
    const auto photo = filled(w, h, [](int x, int) {
        return x < 200 ? std::array<std::uint8_t, 3>{40, 50, 60}
                       : std::array<std::uint8_t, 3>{230, 225, 220};
    });
    Matte coarse(w, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            coarse.at(x, y) = std::clamp((208.0f - x) / 16.0f + 0.5f, 0.0f, 1.0f);
        }
    }
    const auto refined = refinedMatte(coarse, photo, {16, 2});
    double coarseError = 0, refinedError = 0;
    for (int x = 0; x < w; ++x) {
        const float truth = x < 200 ? 1.0f : 0.0f;
        coarseError += std::abs(coarse.at(x, 100) - truth);
        refinedError += std::abs(refined.at(x, 100) - truth);
    }
    EXPECT_LT(refinedError, coarseError / 3) << coarseError;
    EXPECT_EQ(refined.at(399, 0), 0.0f);
    EXPECT_EQ(refined.at(0, 0), 1.0f);
    EXPECT_EQ(refined.at(150, 100), 1.0f);
    EXPECT_EQ(refined.at(260, 100), 0.0f);
}

// The photo is uniform, so there is no colour edge. The expected value is the coarse value pushed
// away from 0.5 by coarseEdgeGain and clamped, then snapped to 0 or 1 within refinementSnap of
// either end. The sampled x positions cover both sides of a ramp centred at x = 100 and 60 pixels
// wide.
TEST(RefinedMatte, WhereColoursDoNotDifferTheCoarseEdgeIsSteepened) {
    const auto photo = filled(200, 50, [](int, int) {
        return std::array<std::uint8_t, 3>{90, 90, 90};
    });
    Matte coarse(200, 50);
    for (int y = 0; y < 50; ++y) {
        for (int x = 0; x < 200; ++x) {
            coarse.at(x, y) = std::clamp((100.0f - x) / 60.0f + 0.5f, 0.0f, 1.0f);
        }
    }
    const auto refined = refinedMatte(coarse, photo, {16, 2});
    ASSERT_EQ(refined.width, 200);
    for (const int x : {60, 85, 95, 100, 105, 115, 140}) {
        const float expected =
            std::clamp((coarse.at(x, 25) - 0.5f) * coarseEdgeGain + 0.5f, 0.0f, 1.0f);
        EXPECT_NEAR(refined.at(x, 25),
                    expected < refinementSnap       ? 0.0f
                    : expected > 1 - refinementSnap ? 1.0f
                                                    : expected,
                    1e-4)
            << x;
    }
}

// Each matte value becomes the pixel's alpha, and 0.5 gives 128. A pixel with alpha 0 also has its
// colour bytes zeroed.
TEST(CutOut, MatteBecomesOpacityAndTheBackgroundIsFullyTransparent) {
    const auto photo = filled(3, 1, [](int x, int) {
        return std::array<std::uint8_t, 3>{static_cast<std::uint8_t>(10 + x), 20, 30};
    });
    const auto rgba = cutOut(photo, rowMatte({1.0f, 0.5f, 0.0f}));
    EXPECT_EQ(rgba, (std::vector<std::uint8_t>{10, 20, 30, 255, 11, 20, 30, 128, 0, 0, 0, 0}));
}

// Squares of 120 pixels start at x 0 and x 60, with axes at x 40 and x 140. Pixels inside only one
// square go to that person. In the overlap from 60 to 120, each pixel goes to the person whose
// axis is nearer, so the split falls at x = 90, between 85 and 95.
TEST(PersonCandidates, APixelBothLooksSeeBelongsToTheNearerBody) {
    // Two people of the same size side by side whose squares overlap; both looks say
    // "person" everywhere.
    PersonSeed left{{0, 0, 120}, 40, 10, 100, 10};
    PersonSeed right{{60, 0, 120}, 140, 10, 100, 10};
    const std::vector<float> everywhere(personMatteInputSize * personMatteInputSize, 1.0f);
    const auto candidates =
        personCandidates({left, right}, {everywhere, everywhere}, 180, 120, 180, 120);
    ASSERT_EQ(candidates.size(), 2u);
    EXPECT_EQ(candidates[0].at(30, 50), 1.0f);
    EXPECT_EQ(candidates[1].at(30, 50), 0.0f); // outside the right square
    EXPECT_EQ(candidates[0].at(85, 50), 1.0f); // nearer the left axis
    EXPECT_EQ(candidates[1].at(85, 50), 0.0f);
    EXPECT_EQ(candidates[0].at(95, 50), 0.0f); // nearer the right axis
    EXPECT_EQ(candidates[1].at(95, 50), 1.0f);
    EXPECT_EQ(candidates[0].at(170, 50), 0.0f);
    EXPECT_EQ(candidates[1].at(170, 50), 1.0f);
}

// The look marks everything, yet pixels 45 and 48 to either side of the axis, or 45 below y = 100,
// stay in the candidate, while pixels 55 away in either direction are dropped.
TEST(PersonCandidates, WhatTheLookSeesBeyondAnArmsReachIsNotThePerson) {
    PersonSeed seed{{0, 0, 200}, 100, 20, 100, 10};
    const std::vector<float> everywhere(personMatteInputSize * personMatteInputSize, 1.0f);
    const auto candidates = personCandidates({seed}, {everywhere}, 200, 200, 200, 200);
    EXPECT_EQ(candidates[0].at(100 + 45, 60), 1.0f);
    EXPECT_EQ(candidates[0].at(100 - 48, 60), 1.0f);
    EXPECT_EQ(candidates[0].at(100 + 55, 60), 0.0f);
    EXPECT_EQ(candidates[0].at(100, 100 + 45), 1.0f);
    EXPECT_EQ(candidates[0].at(100, 100 + 55), 0.0f);
}

// The look's body column, 50 wide under the face, is plausible. A block beside the face, a look
// that marks everything and an empty look are not.
TEST(PlausibleLook, AFaceNoPersonHoldsMustLookLikeSomeone) {
    // A square of 256 photo pixels (one per look pixel); the face 20 pixels high at
    // x 128, from y 30.
    const PersonSeed seed{{0, 0, 256}, 128, 30, 190, 20};
    const int n = personMatteInputSize;
    // Fills personMatteInputSize squared values row by row, with 1 where the predicate marks a
    // pixel and 0 elsewhere.
    const auto look = [&](std::function<bool(int, int)> marked) {
        std::vector<float> values(n * n);
        for (int y = 0; y < n; ++y) {
            for (int x = 0; x < n; ++x) {
                values[y * n + x] = marked(x, y) ? 1.0f : 0.0f;
            }
        }
        return values;
    };
    const auto body =
        look([](int x, int y) { return y >= 30 && y < 190 && std::abs(x - 128) < 25; });
    const auto beside = look([](int x, int y) { return y >= 30 && y < 190 && x > 170; });
    const auto everything = look([](int, int) { return true; });
    EXPECT_TRUE(plausibleLook(body, seed));
    EXPECT_FALSE(plausibleLook(beside, seed));
    EXPECT_FALSE(plausibleLook(everything, seed));
    EXPECT_FALSE(plausibleLook({}, seed));
}

// Two values do not match the expected personMatteInputSize squared, so the look counts as marking
// nothing and the candidate has no subject pixels.
TEST(PersonCandidates, ALookOfTheWrongSizeCountsAsNothing) {
    PersonSeed seed{{0, 0, 100}, 50, 0, 100, 10};
    const auto candidates = personCandidates({seed}, {{1.0f, 1.0f}}, 100, 100, 50, 50);
    EXPECT_EQ(subjectPixels(candidates[0]), 0u);
}

// Each case starts from fresh copies of the people, because joinTouchingPeople changes them in
// place and returns whether it joined the region. A small touching region joins by keeping the
// larger value where both are set, so 0.9 under a 1 stays 1. A region spanning both people is
// split between the seeds' axes, x 15 and 105, which are 1.5 and 10.5 on the strip, with the
// midpoint at 6. A region larger than half of the person it touches changes nothing.
TEST(JoinTouchingPeople, HeldThingsJoinTheNearestTouchingPersonLargerRegionsStayApart) {
    // A 12 x 1 strip over a 120 x 10 photo: two people, at x 0..3 and 8..11.
    const std::vector<PersonSeed> seeds = {{{0, 0, 60}, 15, 0, 10, 5},
                                           {{60, 0, 60}, 105, 0, 10, 5}};
    const auto people = [] {
        return std::vector<Matte>{rowMatte({1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0}),
                                  rowMatte({0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1})};
    };
    struct Case {
        const char* name;
        std::vector<float> region;
        bool joined;
        std::vector<float> first, second;
    };
    const std::vector<Case> cases = {
        {"held by the first",
         {0, 0, 0, 0.9f, 0.8f, 0.3f, 0, 0, 0, 0, 0, 0},
         true,
         {1, 1, 1, 1, 0.8f, 0.3f, 0, 0, 0, 0, 0, 0},
         {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1}},
        {"between both, split by the nearer axis",
         {0, 0, 0, 1, 1, 1, 1, 1, 1, 0, 0, 0},
         true,
         {1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0},
         {0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1}},
        {"touching no one", {0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0}, false, {}, {}},
        {"larger than half of whom it touches",
         {0, 0, 0, 1, 1, 1, 1, 0, 0, 0, 0, 0},
         false,
         {},
         {}},
    };
    for (const auto& c : cases) {
        auto found = people();
        EXPECT_EQ(joinTouchingPeople(rowMatte(c.region), found, seeds, 120, 10), c.joined)
            << c.name;
        if (c.joined) {
            EXPECT_EQ(found[0].values, c.first) << c.name;
            EXPECT_EQ(found[1].values, c.second) << c.name;
        } else {
            EXPECT_EQ(found[0].values, people()[0].values) << c.name;
            EXPECT_EQ(found[1].values, people()[1].values) << c.name;
        }
    }
}

// A photo of dark "people" (rectangles) on a background, and fake detectors: faces given
// by the test, no objects, a person matte that marks the dark pixels of its input.
struct Scene {
    Bitmap photo;
    std::vector<DetectorRect> faces;
    std::vector<DetectedObject> objects;
    // Counts calls to the fake person matte. matteFindsNothing makes that matte mark no pixel at
    // all.
    int matteCalls = 0;
    bool matteFindsNothing = false;
    // Like the real model, the fake sees nobody in a square where people are too small: it
    // finds dark pixels only while they cover at least this share of its input.
    double minimumDarkShare = 0;
    int segmentationCalls = 0;
    // The salient-object matte (none: no such model) and the segmentation's answer (none:
    // it cannot decide).
    PersonMatteCall salient = {};
    std::function<std::optional<Trimap>(const Trimap&)> segmentationAnswer = {};

    // Uses all the fakes, with the salient matte taken from salient. salient is empty unless a
    // test assigns it, so by default there is no such model.
    CutoutModels models() {
        auto m = allModels();
        m.salientMatte = salient;
        return m;
    }

    // The callbacks capture this, so they read the scene's current faces, objects and flags, and
    // they update its counters; the scene must outlive the models. The person matte marks pixels
    // whose red byte is below 80, which the dark people at 30 meet and the light backdrop at 235
    // does not.
    CutoutModels allModels() {
        return {[this](const Bitmap&) { return faces; }, [this](const Bitmap&) { return objects; },
                [this](const Bitmap& input) {
                    ++matteCalls;
                    std::vector<float> out(static_cast<std::size_t>(input.width) * input.height);
                    for (std::size_t i = 0; i < out.size(); ++i) {
                        out[i] = !matteFindsNothing && input.rgb[i * 3] < 80 ? 1.0f : 0.0f;
                    }
                    // Comparing with exactly 1.0f works because every value written is exactly 0
                    // or 1.
                    const auto dark = std::count(out.begin(), out.end(), 1.0f);
                    if (static_cast<double>(dark) < minimumDarkShare * out.size()) {
                        std::fill(out.begin(), out.end(), 0.0f);
                    }
                    return out;
                },
                // Counts its calls and leaves the outline as it is.
                [this](const Bitmap&, const Trimap& trimap) {
                    ++segmentationCalls;
                    return segmentationAnswer ? segmentationAnswer(trimap)
                                              : std::optional<Trimap>{};
                }};
    }
};

// A half-open rectangle: x0 and y0 lie inside, x1 and y1 outside, so its size is x1 - x0 by y1 -
// y0.
struct Rect {
    int x0, y0, x1, y1;
    bool holds(int x, int y) const { return x >= x0 && x < x1 && y >= y0 && y < y1; }
};

// Dark rectangles on a light backdrop, or on noise when `busy`.
Bitmap sceneWith(int w, int h, std::vector<Rect> people, bool busy = false) {
    return filled(w, h, [=](int x, int y) -> std::array<std::uint8_t, 3> {
        for (const auto& p : people) {
            if (p.holds(x, y)) {
                return {30, 30, 35};
            }
        }
        if (busy) {
            // Tiles of 16 pixels in scattered colours: still busy on the instance grid.
            const int tile = (x / 16) * 7919 + (y / 16) * 104729;
            const auto v = static_cast<std::uint8_t>(100 + (tile * 2654435761u >> 7) % 150);
            return {v, static_cast<std::uint8_t>(255 - v / 2),
                    static_cast<std::uint8_t>(v / 3 + 90)};
        }
        return {235, 235, 230};
    });
}

// The face box (detector form) of a person rectangle: its top eighth.
DetectorRect faceOf(const Rect& p, int w, int h) {
    // The face is an eighth of the rectangle's height, and its width is the smaller of that and
    // the rectangle's width; it is centred at the top edge and passed as fractions of the photo
    // size. For example, small {100, 150, 160, 390} in a 600 x 400 photo gives a 30 x 30 face
    // whose left edge is at x = 115.
    const double faceH = (p.y1 - p.y0) / 8.0;
    const double faceW = std::min(faceH, double(p.x1 - p.x0));
    const double cx = (p.x0 + p.x1) / 2.0;
    return detectorRectFromTopLeft((cx - faceW / 2) / w, double(p.y0) / h, faceW / w, faceH / h);
}

double share(const Matte& matte, const Rect& r, int w, int h) {
    // Scales the matte to the photo size, then returns the fraction of the rectangle's pixels at
    // 0.5 or more.
    const auto scaled = scaledMatte(matte, w, h);
    std::size_t inside = 0, total = 0;
    for (int y = r.y0; y < r.y1; ++y) {
        for (int x = r.x0; x < r.x1; ++x) {
            inside += scaled.at(x, y) >= 0.5f;
            ++total;
        }
    }
    return double(inside) / total;
}

// The larger person, 100 x 330 against 60 x 240, gets label 2 because its face is listed second.
// Person mode keeps only that person, while subject mode keeps both. steps receives the instances,
// the chosen labels and whether the fallback ran, and the second call reuses the same steps.
TEST(CoarseMatte, PersonModeKeepsTheLargerPersonSubjectModeBoth) {
    const int w = 600, h = 400;
    const Rect small{100, 150, 160, 390}, large{350, 60, 450, 390};
    Scene scene{sceneWith(w, h, {small, large}), {faceOf(small, w, h), faceOf(large, w, h)}, {}};
    CutoutSteps steps;
    auto person = coarseMatte(scene.photo, CutoutMode::person, scene.models(), &steps);
    ASSERT_TRUE(std::holds_alternative<Matte>(person));
    EXPECT_EQ(steps.instances.allInstances, (InstanceSet{1, 2}));
    EXPECT_EQ(steps.chosen, (InstanceSet{2}));
    EXPECT_FALSE(steps.usedPersonFallback);
    EXPECT_GT(share(std::get<Matte>(person), large, w, h), 0.95);
    EXPECT_LT(share(std::get<Matte>(person), small, w, h), 0.01);

    auto subject = coarseMatte(scene.photo, CutoutMode::subject, scene.models(), &steps);
    ASSERT_TRUE(std::holds_alternative<Matte>(subject));
    EXPECT_GT(share(std::get<Matte>(subject), large, w, h), 0.95);
    EXPECT_GT(share(std::get<Matte>(subject), small, w, h), 0.95);
}

// The two rectangles are the same size and their faces are 20 x 25.6. The test first asserts that
// both labels cover equally many pixels, so choosing label 1, the right-hand person b, really
// exercises the tie rule.
TEST(CoarseMatte, EqualPeopleKeepTheSmallerLabel) {
    // Two people of the same size, placed so that the person matte sees both at the same
    // sampling phase: their instances cover exactly as many pixels.
    const int w = 500, h = 300;
    const Rect a{130, 40, 170, 260}, b{330, 40, 370, 260};
    const double faceH = 25.6, faceW = 20; // a look square of 256 pixels
    auto face = [&](double cx) {
        return detectorRectFromTopLeft((cx - faceW / 2) / w, 40.0 / h, faceW / w, faceH / h);
    };
    // The detector lists the right-hand person first: that person gets label 1.
    Scene scene{sceneWith(w, h, {a, b}), {face(350), face(150)}, {}};
    CutoutSteps steps;
    auto person = coarseMatte(scene.photo, CutoutMode::person, scene.models(), &steps);
    ASSERT_TRUE(std::holds_alternative<Matte>(person));
    ASSERT_EQ(steps.instances.allInstances, (InstanceSet{1, 2}));
    const auto& labels = steps.instances.labels;
    ASSERT_EQ(std::count(labels.begin(), labels.end(), 1),
              std::count(labels.begin(), labels.end(), 2));
    EXPECT_EQ(steps.chosen, (InstanceSet{1}));
    EXPECT_GT(share(std::get<Matte>(person), b, w, h), 0.95);
    EXPECT_LT(share(std::get<Matte>(person), a, w, h), 0.01);
}

// With no face, no object and a noisy background there is no instance, so person mode runs the
// person matte on the whole photo. The person at x 400 to 500 is kept and the left 380 columns
// stay clear. subjectMatte then returns a matte of the photo's full size, while subject mode fails
// with noSeparableSubject.
TEST(CoarseMatte, PersonModeFallsBackToTheWholePhotosPersonMatte) {
    // No face, no object, a busy background: no instance. The person matte of the whole
    // photo is used and stretched over it.
    const int w = 900, h = 300;
    const Rect someone{400, 20, 500, 300};
    Scene scene{sceneWith(w, h, {someone}, true), {}, {}};
    CutoutSteps steps;
    auto person = coarseMatte(scene.photo, CutoutMode::person, scene.models(), &steps);
    ASSERT_TRUE(std::holds_alternative<Matte>(person));
    EXPECT_TRUE(steps.usedPersonFallback);
    EXPECT_GT(share(std::get<Matte>(person), someone, w, h), 0.9);
    EXPECT_LT(share(std::get<Matte>(person), {0, 0, 380, 300}, w, h), 0.01);

    auto refined = subjectMatte(scene.photo, CutoutMode::person, scene.models());
    ASSERT_TRUE(std::holds_alternative<Matte>(refined));
    EXPECT_EQ(std::get<Matte>(refined).width, w);
    EXPECT_EQ(std::get<Matte>(refined).height, h);

    auto subject = coarseMatte(scene.photo, CutoutMode::subject, scene.models());
    ASSERT_TRUE(std::holds_alternative<PhotoVisionError>(subject));
    EXPECT_EQ(std::get<PhotoVisionError>(subject).message, noSeparableSubject);
}

// Both vectors hold one flag per face: whether a person box holds it, and whether its look found
// someone. A face seeds unless a box holds it and its look found nobody. Each face is judged on
// its own, and empty input gives empty output.
TEST(FacesThatSeed, AFaceWhoseLookKeptNobodyGivesWayToThePersonBoxHoldingIt) {
    struct Case {
        const char* name;
        std::vector<bool> held, found, expected;
    };
    const std::vector<Case> cases = {
        {"held and found someone", {true}, {true}, {true}},
        {"held, found nobody: the box seeds", {true}, {false}, {false}},
        {"no box holds it: kept even without a look", {false}, {false}, {true}},
        {"no box, found someone", {false}, {true}, {true}},
        {"each face on its own", {true, true, false}, {false, true, false}, {false, true, true}},
        {"no faces", {}, {}, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(facesThatSeed(c.held, c.found), c.expected) << c.name;
    }
}

// The second face box is 80 x 160, and with minimumDarkShare at 0.02 the fake finds too little
// dark in its square to mark anyone. The 100 x 340 person box around the large person holds that
// face, so the box seeds that person instead. The small person's face gets label 1, and the large
// person gets label 2, which person mode chooses.
TEST(CoarseMatte, APersonWhoseFaceLookKeptNobodyIsSeededByTheirBox) {
    // The detector boxes a face on the larger person much larger than the faces around it
    // (here on the chest): its square is so wide that the person matte sees nobody in it.
    // The box of the person who holds that face seeds them instead, so person mode keeps
    // them, not the small person beside them.
    const int w = 600, h = 400;
    // Both clear of the photo's edges, which a look beyond them repeats.
    const Rect small{40, 250, 80, 330}, large{250, 40, 350, 380};
    Scene scene{
        sceneWith(w, h, {small, large}, true),
        {faceOf(small, w, h), detectorRectFromTopLeft(260.0 / w, 150.0 / h, 80.0 / w, 160.0 / h)},
        {{personLabel, 0.9f, {250.0 / w, 40.0 / h, 100.0 / w, 340.0 / h}}}};
    scene.minimumDarkShare = 0.02;
    CutoutSteps steps;
    auto person = coarseMatte(scene.photo, CutoutMode::person, scene.models(), &steps);
    ASSERT_TRUE(std::holds_alternative<Matte>(person));
    EXPECT_FALSE(steps.usedPersonFallback);
    ASSERT_EQ(steps.instances.allInstances, (InstanceSet{1, 2}));
    EXPECT_EQ(steps.chosen, (InstanceSet{2})); // the small person's face seeds first
    EXPECT_GT(share(std::get<Matte>(person), large, w, h), 0.9);
}

// Counts calls to the segmentation. It runs once when person mode chooses a person, whether
// through a face or through the whole-photo fallback. It does not run in subject mode, nor for a
// plain product when the person matte finds nobody. The answer is empty, so every case still
// yields a matte.
TEST(SubjectMatte, OnlyAPersonChosenInPersonModeIsSegmentedByColour) {
    const int w = 600, h = 400;
    const Rect someone{250, 60, 350, 390}, product{200, 100, 400, 300};
    const auto plainProduct = filled(w, h, [&](int x, int y) -> std::array<std::uint8_t, 3> {
        return product.holds(x, y) ? std::array<std::uint8_t, 3>{200, 60, 40}
                                   : std::array<std::uint8_t, 3>{235, 235, 230};
    });
    struct Case {
        const char* name;
        Bitmap photo;
        std::vector<DetectorRect> faces;
        bool matteFindsNothing;
        CutoutMode mode;
        int expectedCalls;
    };
    const std::vector<Case> cases = {
        {"a person, person mode",
         sceneWith(w, h, {someone}),
         {faceOf(someone, w, h)},
         false,
         CutoutMode::person,
         1},
        {"a person, subject mode",
         sceneWith(w, h, {someone}),
         {faceOf(someone, w, h)},
         false,
         CutoutMode::subject,
         0},
        {"the whole photo's person matte",
         sceneWith(900, 300, {{400, 20, 500, 300}}, true),
         {},
         false,
         CutoutMode::person,
         1},
        {"a product, person mode", plainProduct, {}, true, CutoutMode::person, 0},
    };
    for (const auto& c : cases) {
        Scene scene{c.photo, c.faces, {}};
        scene.matteFindsNothing = c.matteFindsNothing;
        ASSERT_TRUE(
            std::holds_alternative<Matte>(subjectMatte(scene.photo, c.mode, scene.models())))
            << c.name;
        EXPECT_EQ(scene.segmentationCalls, c.expectedCalls) << c.name;
    }
}

// The photo holds no people and the person matte finds nothing. A plain backdrop in either mode,
// and a busy one in person mode, give noSeparableSubject.
TEST(CoarseMatte, NothingToSeparate) {
    struct Case {
        const char* name;
        CutoutMode mode;
        bool busy;
    };
    for (const auto& c : std::vector<Case>{{"plain, subject", CutoutMode::subject, false},
                                           {"plain, person", CutoutMode::person, false},
                                           {"busy, person", CutoutMode::person, true}}) {
        Scene scene{sceneWith(300, 200, {}, c.busy), {}, {}};
        scene.matteFindsNothing = true;
        auto result = subjectMatte(scene.photo, c.mode, scene.models());
        ASSERT_TRUE(std::holds_alternative<PhotoVisionError>(result)) << c.name;
        EXPECT_EQ(std::get<PhotoVisionError>(result).message, noSeparableSubject) << c.name;
    }
}

// The sweep darkens by one grey level every 10 rows, and the shadow is at 60 % brightness. Both
// modes keep nearly all of the product, keep under 3 % of an inset part of the shadow, and leave
// the far corners exactly 0 at full photo size.
TEST(CoarseMatte, AProductOnASweepIsTheSubjectItsShadowIsNot) {
    const int w = 800, h = 600;
    const Rect product{300, 200, 520, 480}, shadow{320, 480, 560, 520};
    Scene scene{filled(w, h,
                       [&](int x, int y) -> std::array<std::uint8_t, 3> {
                           if (product.holds(x, y)) {
                               return {200, 60, 40};
                           }
                           // A sweep from light to darker grey, and the product's shadow.
                           double v = 245 - y / 10.0;
                           if (shadow.holds(x, y)) {
                               v *= 0.6;
                           }
                           const auto grey = static_cast<std::uint8_t>(v);
                           return {grey, grey, static_cast<std::uint8_t>(grey * 0.96)};
                       }),
                {},
                {}};
    scene.matteFindsNothing = true;
    for (const auto mode : {CutoutMode::subject, CutoutMode::person}) {
        auto result = subjectMatte(scene.photo, mode, scene.models());
        ASSERT_TRUE(std::holds_alternative<Matte>(result));
        const auto& matte = std::get<Matte>(result);
        ASSERT_EQ(matte.width, w);
        ASSERT_EQ(matte.height, h);
        EXPECT_GT(share(matte, product, w, h), 0.97);
        EXPECT_LT(share(matte, {330, 490, 550, 520}, w, h), 0.03);
        EXPECT_EQ(matte.at(10, 10), 0.0f);
        EXPECT_EQ(matte.at(790, 590), 0.0f);
    }
}

// Stripes 20 columns and 25 rows wide rule out a plain backdrop. The detected box is 20 pixels
// larger than the object on each side, and under 10 % of the left strip between the box and the
// object may be kept, so the cut follows the object rather than the box.
TEST(CoarseMatte, ADetectedObjectIsSeparatedFromItsSurroundings) {
    // A busy background, so no plain backdrop; the detector boxes a red object.
    const int w = 600, h = 400;
    const Rect object{250, 150, 350, 300};
    Scene scene{filled(w, h,
                       [&](int x, int y) -> std::array<std::uint8_t, 3> {
                           if (object.holds(x, y)) {
                               return {220, 30, 30};
                           }
                           return {static_cast<std::uint8_t>(60 + (x / 20 % 2) * 40), 120,
                                   static_cast<std::uint8_t>(150 + (y / 25 % 2) * 40)};
                       }),
                {},
                {{"Mug", 0.6f, {230.0 / w, 130.0 / h, 140.0 / w, 190.0 / h}}}};
    scene.matteFindsNothing = true;
    CutoutSteps steps;
    auto result = coarseMatte(scene.photo, CutoutMode::subject, scene.models(), &steps);
    ASSERT_TRUE(std::holds_alternative<Matte>(result));
    EXPECT_EQ(steps.instances.allInstances, (InstanceSet{1}));
    EXPECT_GT(share(std::get<Matte>(result), object, w, h), 0.95);
    EXPECT_LT(share(std::get<Matte>(result), {230, 130, 250, 320}, w, h), 0.1);
}

// The salient thing of a test photo: a red rectangle painted over it.
constexpr std::array<std::uint8_t, 3> thingRed{220, 30, 30};
// Overwrites every pixel of the rectangle with thingRed. The rectangle must lie inside the photo,
// because the indices are not checked.
void paint(Bitmap& photo, const Rect& r) {
    for (int y = r.y0; y < r.y1; ++y) {
        for (int x = r.x0; x < r.x1; ++x) {
            std::copy(thingRed.begin(), thingRed.end(),
                      &photo.rgb[(static_cast<std::size_t>(y) * photo.width + x) * 3]);
        }
    }
}

// A busy photo without people with the red thing on it; the person matte finds nobody.
Scene sceneOfAThing(int w, int h, const Rect& thing) {
    // The scene is returned by value before models() is called, so no callback has captured the
    // address of the local copy yet.
    Scene scene{sceneWith(w, h, {}, true), {}, {}};
    paint(scene.photo, thing);
    scene.matteFindsNothing = true;
    return scene;
}

// A salient-object matte that marks the red pixels of whatever view it is shown, counting
// its calls; or, where `takesTheFrame` and the view is framed in grey, the whole picture
// inside the frame.
PersonMatteCall salientRed(int& calls, bool takesTheFrame = false) {
    // The callable holds calls by reference, so the counter must outlive it. A view counts as
    // framed when its first pixel is frameGrey in red and green. A pixel counts as picture when
    // either of those bytes differs from frameGrey, and as red when red exceeds 150 and green is
    // below 100.
    return [&calls, takesTheFrame](const Bitmap& input) {
        ++calls;
        const bool framed = input.rgb[0] == frameGrey && input.rgb[1] == frameGrey;
        std::vector<float> out(static_cast<std::size_t>(input.width) * input.height);
        for (std::size_t i = 0; i < out.size(); ++i) {
            const bool red = input.rgb[i * 3] > 150 && input.rgb[i * 3 + 1] < 100;
            const bool picture = input.rgb[i * 3] != frameGrey || input.rgb[i * 3 + 1] != frameGrey;
            out[i] = red || (takesTheFrame && framed && picture) ? 1.0f : 0.0f;
        }
        return out;
    };
}

// In the first case the thing is 180 x 120, enough for the salient matte to lead, so the
// segmentation is never asked. In the second case the thing is 16 x 12, and the fake segmentation
// returns everything except a central box; that answer is rejected and the result is
// noSeparableSubject.
TEST(SubjectMatte, TheSalientMatteLeadsAndJudgesTheSegmentation) {
    // A busy photo without people: no plain backdrop, nothing detected.
    const int w = 600, h = 400;
    struct Case {
        const char* name;
        Rect thing;
        bool segmentationKeepsTheBorder;
        bool kept;
        int expectedCalls;
    };
    const std::vector<Case> cases = {
        // The model's subject is the cut-out; the segmentation is not asked.
        {"the salient subject", {210, 140, 390, 260}, false, true, 0},
        // The model marks too little to lead (a few pixels of 320 x 320), and the
        // segmentation from the middle keeps all but that: the sky around the rocket.
        {"an answer that keeps the background", {292, 194, 308, 206}, true, false, 1},
    };
    for (const auto& c : cases) {
        auto scene = sceneOfAThing(w, h, c.thing);
        int salientCalls = 0;
        scene.salient = salientRed(salientCalls);
        if (c.segmentationKeepsTheBorder) {
            // Marks every pixel probableSubject except a box around the centre a fifth of each
            // side long, which becomes background.
            scene.segmentationAnswer = [](const Trimap& trimap) {
                Trimap answer(trimap.width, trimap.height, TrimapLabel::probableSubject);
                for (int y = 0; y < trimap.height; ++y) {
                    for (int x = 0; x < trimap.width; ++x) {
                        const double u = (x + 0.5) / trimap.width - 0.5;
                        const double v = (y + 0.5) / trimap.height - 0.5;
                        if (std::abs(u) < 0.1 && std::abs(v) < 0.1) {
                            answer.at(x, y) = TrimapLabel::background;
                        }
                    }
                }
                return std::optional<Trimap>{answer};
            };
        }
        auto result = subjectMatte(scene.photo, CutoutMode::subject, scene.models());
        EXPECT_EQ(scene.segmentationCalls, c.expectedCalls) << c.name;
        if (!c.kept) {
            ASSERT_TRUE(std::holds_alternative<PhotoVisionError>(result)) << c.name;
            EXPECT_EQ(std::get<PhotoVisionError>(result).message, noSeparableSubject) << c.name;
            continue;
        }
        ASSERT_TRUE(std::holds_alternative<Matte>(result)) << c.name;
        EXPECT_GT(share(std::get<Matte>(result), c.thing, w, h), 0.95) << c.name;
        EXPECT_EQ(std::get<Matte>(result).at(20, 20), 0.0f) << c.name;
    }
}

// Counts salient calls. A small central thing gets a second, closer look, and a large thing clear
// of the edges is seen once. A thing touching the left edge is seen a second time framed in grey.
// When the fake marks the whole framed picture, that view is not used, yet the result still keeps
// the thing and little else.
TEST(SubjectMatte, TheSalientModelLooksAgainAtSmallSubjectsAndAtOnesCutByTheFrame) {
    const int w = 600, h = 400;
    struct Case {
        const char* name;
        Rect thing;
        bool takesTheFrame;
        int expectedCalls;
    };
    const std::vector<Case> cases = {
        {"a small thing: seen closer", {270, 160, 330, 240}, false, 2},
        {"a large thing inside the frame: seen once", {60, 40, 540, 360}, false, 1},
        {"a thing cut by the left edge: seen framed in grey", {0, 60, 330, 340}, false, 2},
        // Framed in grey, the model marks the whole picture: that view is not taken.
        {"the framed picture taken for the subject", {0, 60, 330, 340}, true, 2},
    };
    for (const auto& c : cases) {
        auto scene = sceneOfAThing(w, h, c.thing);
        int salientCalls = 0;
        scene.salient = salientRed(salientCalls, c.takesTheFrame);
        auto result = subjectMatte(scene.photo, CutoutMode::subject, scene.models());
        EXPECT_EQ(salientCalls, c.expectedCalls) << c.name;
        ASSERT_TRUE(std::holds_alternative<Matte>(result)) << c.name;
        const auto& matte = std::get<Matte>(result);
        EXPECT_GT(share(matte, c.thing, w, h), 0.95) << c.name;
        // Nothing beyond the thing, within a few pixels of its outline.
        const Rect grown{c.thing.x0 - 6, c.thing.y0 - 6, c.thing.x1 + 6, c.thing.y1 + 6};
        std::size_t outside = 0, kept = 0;
        const auto scaled = scaledMatte(matte, w, h);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                if (!grown.holds(x, y)) {
                    ++outside;
                    kept += scaled.at(x, y) >= 0.5f;
                }
            }
        }
        EXPECT_LE(kept, outside / 100) << c.name;
    }
}

} // namespace
} // namespace modaro::vision
