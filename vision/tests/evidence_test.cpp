/*
 * Tests of how a photo becomes accessory evidence: a label map filtered to a fixed set of
 * accessory labels, a footwear pass that classifies only the upper rows of the photo, a close-hand
 * check on the first detected hand's points, and the JSON that carries both. Classifiers and hand
 * models are passed in as callables, so each test substitutes a lambda that returns fixed answers,
 * records its input or throws, and then checks what the code under test made of it. The later
 * tests drive the object classifier over model outputs built by hand, and the hand detector over a
 * fake landmark model that reacts to dark pixels.
 */
#include "vision/accessory_evidence.hpp"
#include "vision/hand_pose.hpp"

#include <algorithm>
#include <gtest/gtest.h>
#include <stdexcept>

namespace modaro::vision {
namespace {

// Every byte is zero, so the bitmap is black; the width is widened to size_t before multiplying,
// and a zero width or height gives an empty pixel buffer.
Bitmap blank(int width, int height) {
    return {width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 3)};
}

// The list is captured by value, so the returned call keeps answering the same classifications,
// whatever picture it gets, after the argument is gone.
ClassifierCall answering(std::vector<Classification> classifications) {
    return [classifications](const Bitmap&) {
        return classifications;
    };
}

// Matching is exact and case-sensitive: "Shoe" and "high heel" are dropped while "shoe" stays. A
// repeated label keeps its largest confidence in any order, e.g. boot at 0.2, 0.6 and 0.0 gives
// 0.6, and a label seen only at zero is still kept.
TEST(LabelMap, KeepsOnlyLabelsOfTheSetWithZerosAndTheLargerValue) {
    struct Case {
        const char* name;
        std::vector<Classification> given;
        LabelMap expected;
    };
    const std::vector<Case> cases = {
        {"nothing", {}, {}},
        {"labels outside the set dropped",
         {{"shoe", 0.4}, {"Laptop", 0.9}, {"dog", 0.8}, {"Shoe", 0.7}, {"high heel", 0.5}},
         {{"shoe", 0.4}}},
        {"zeros kept", {{"sandal", 0.0}, {"loafer", 0.0}}, {{"sandal", 0.0}, {"loafer", 0.0}}},
        {"larger wins, whichever comes first",
         {{"boot", 0.2}, {"boot", 0.6}, {"people", 0.7}, {"people", 0.1}, {"boot", 0.0}},
         {{"boot", 0.6}, {"people", 0.7}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(labelMap(c.given), c.expected) << c.name;
    }
}

TEST(LabelMap, AClassifierReportingItsWholeVocabularyGivesAllEightLabels) {
    std::vector<Classification> vocabulary = {{"cat", 0.9}, {"table", 0.0}};
    for (const auto& label : accessoryLabelSet) {
        vocabulary.push_back({label, label == "boot" ? 0.8 : 0.0});
    }
    const auto labels = footwearEvidence(blank(40, 30), answering(vocabulary));
    ASSERT_EQ(labels.size(), 8u);
    for (const auto& label : accessoryLabelSet) {
        ASSERT_EQ(labels.count(label), 1u) << label;
        EXPECT_EQ(labels.at(label), label == "boot" ? 0.8 : 0.0) << label;
    }
}

// Expected rows follow 68 percent of the height: 600 gives 408, 900 gives 612, 100 gives 68, 3
// gives 2 and 2 gives 1, while a one-row photo still keeps its single row; a zero width or height
// gives no rectangle at all.
TEST(FootwearCrop, UpperSixtyEightPercentAndAtLeastOneRow) {
    struct Case {
        int width, height, rows;
    };
    for (const auto& c : std::vector<Case>{
             {5, 1, 1}, {7, 2, 1}, {10, 3, 2}, {900, 600, 408}, {600, 900, 612}, {1, 100, 68}}) {
        const auto rect = footwearCrop(c.width, c.height);
        ASSERT_TRUE(rect) << c.width << "x" << c.height;
        EXPECT_EQ(*rect, (PixelRect{0, 0, c.width, c.rows})) << c.width << "x" << c.height;
    }
    EXPECT_FALSE(footwearCrop(0, 10));
    EXPECT_FALSE(footwearCrop(10, 0));
}

// The black band starts at row 75, below the 68 rows of the crop, so a classifier that saw the
// whole photo would answer 0.9; getting 0.0 and a seen height of 68 shows only the crop reached
// it.
TEST(FootwearEvidence, TheClassifierSeesOnlyTheUpperRows) {
    // White photo with a black band (the "shoes") in its lowest quarter.
    Bitmap photo = blank(8, 100);
    for (int y = 0; y < 100; ++y) {
        for (int x = 0; x < 8; ++x) {
            for (int c = 0; c < 3; ++c) {
                // Pixels are stored row by row, three bytes each, so channel c of (x, y) sits at
                // (y * width + x) * 3 + c.
                photo.rgb[(static_cast<std::size_t>(y) * 8 + x) * 3 + c] = y >= 75 ? 0 : 255;
            }
        }
    }
    std::vector<Bitmap> seen;
    const ClassifierCall classify = [&seen](const Bitmap& picture) {
        seen.push_back(picture);
        // Any zero byte counts as dark, so even one black pixel in the crop would lift the answer
        // to 0.9.
        const bool dark = std::find(picture.rgb.begin(), picture.rgb.end(), 0) != picture.rgb.end();
        return std::vector<Classification>{{"shoes", dark ? 0.9 : 0.0}};
    };
    EXPECT_EQ(footwearEvidence(photo, classify), (LabelMap{{"shoes", 0.0}}));
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].width, 8);
    EXPECT_EQ(seen[0].height, 68);

    seen.clear();
    // A 3 x 1 photo checks the lower bound: the classifier still gets one row.
    footwearEvidence(blank(3, 1), classify);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].height, 1);
}

// A classifier that answers nothing and one that throws both give an empty map, so
// footwearEvidence must catch the exception; an empty photo also gives an empty map although this
// classifier would answer shoe at 1.
TEST(FootwearEvidence, FailuresGiveAnEmptyMap) {
    const ClassifierCall failing = [](const Bitmap&) {
        return std::nullopt;
    };
    const ClassifierCall throwing =
        [](const Bitmap&) -> std::optional<std::vector<Classification>> {
        throw std::runtime_error("model broken");
    };
    EXPECT_TRUE(footwearEvidence(blank(10, 10), failing).empty());
    EXPECT_TRUE(footwearEvidence(blank(10, 10), throwing).empty());
    EXPECT_TRUE(footwearEvidence(blank(0, 0), answering({{"shoe", 1}})).empty());
}

// `count` points spread evenly over an `across` x `down` rectangle from the origin (so that
// the spreads are exactly `across` and `down`).
HandPoints hand(std::size_t count, double across, double down, float confidence = 0.9f) {
    HandPoints points;
    for (std::size_t i = 0; i < count; ++i) {
        // t runs from 0 to 1, putting the first point at the origin and the last at (across,
        // down); with a single point the ternary avoids dividing by count - 1 = 0, and a count of
        // zero gives no points.
        const double t = count > 1 ? static_cast<double>(i) / (count - 1) : 0;
        points.push_back({across * t, down * t, confidence});
    }
    return points;
}

// The cases fix the rule: at least ten points with confidence strictly above 0.55, and among those
// points a spread of at least 0.25 across and 0.2 down, both limits inclusive, so hand(10, 0.25,
// 0.2) passes while 0.3 x 0.15 and 0.2 x 0.3 fail.
TEST(CloseHand, NeedsTenSurePointsSpreadAcrossAndDown) {
    struct Case {
        const char* name;
        HandPoints points;
        bool expected;
    };
    auto withUnsure = hand(12, 0.3, 0.25);
    withUnsure[0].confidence = 0.55f; // exactly the limit: not sure
    withUnsure[1].confidence = 0.55f;
    withUnsure[2].confidence = 0.2f;
    // Points 5 and 6 lie in the middle, so losing them leaves ten sure points with the extremes,
    // and hence the full spread, intact.
    auto tenSure = hand(12, 0.3, 0.25);
    tenSure[5].confidence = 0.55f;
    tenSure[6].confidence = 0.1f;
    // Ten sure points spread only 0.1 each way; the extra point at (0.9, 0.9) with confidence 0.5
    // would widen the spread to 0.9 if it counted, so the expected false shows unsure points are
    // left out of the spread.
    auto farUnsurePoint = hand(10, 0.1, 0.1);
    farUnsurePoint.push_back({0.9, 0.9, 0.5f});
    const std::vector<Case> cases = {
        {"12 points 0.3 x 0.25", hand(12, 0.3, 0.25), true},
        {"9 points 0.3 x 0.25", hand(9, 0.3, 0.25), false},
        {"12 points 0.3 x 0.15", hand(12, 0.3, 0.15), false},
        {"12 points 0.2 x 0.3", hand(12, 0.2, 0.3), false},
        {"exactly 10 points, spreads at the limits", hand(10, 0.25, 0.2), true},
        {"three of 12 not above 0.55 leave 9", withUnsure, false},
        {"ten of 12 above 0.55", tenSure, true},
        {"an unsure point does not widen the spread", farUnsurePoint, false},
        {"no points", {}, false},
        {"21 points all just above 0.55", hand(21, 0.5, 0.5, 0.5500001f), true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isCloseHand(c.points), c.expected) << c.name;
    }
}

// The hand model is asked for at most one hand, and only the first hand it returns is judged:
// close then small gives true, small then close gives false. No hands, no answer or a throw all
// give false, and the labels survive a throwing hand model.
TEST(AccessoryEvidence, ExaminesOnlyTheFirstHandAndToleratesFailures) {
    const auto labels = answering({{"shoe", 0.5}});
    int askedFor = 0;
    // Builds a HandPoseCall that returns the given result and writes the maximumHands it was asked
    // for into askedFor, captured by reference.
    auto hands = [&askedFor](std::optional<std::vector<HandPoints>> result) {
        return HandPoseCall([&askedFor, result](const Bitmap&, int maximumHands) {
            askedFor = maximumHands;
            return result;
        });
    };
    const auto close = hand(12, 0.3, 0.25);
    const auto small = hand(12, 0.05, 0.05);
    const Bitmap photo = blank(20, 20);

    auto evidence = accessoryEvidence(photo, labels, hands(std::vector{close, small}));
    EXPECT_TRUE(evidence.closeHand);
    EXPECT_EQ(askedFor, 1);
    EXPECT_EQ(evidence.labels, (LabelMap{{"shoe", 0.5}}));
    EXPECT_FALSE(accessoryEvidence(photo, labels, hands(std::vector{small, close})).closeHand);
    EXPECT_FALSE(accessoryEvidence(photo, labels, hands(std::vector<HandPoints>{})).closeHand);
    EXPECT_FALSE(accessoryEvidence(photo, labels, hands(std::nullopt)).closeHand);
    const HandPoseCall throwing = [](const Bitmap&, int) -> std::optional<std::vector<HandPoints>> {
        throw std::runtime_error("no hand model");
    };
    evidence = accessoryEvidence(photo, labels, throwing);
    EXPECT_FALSE(evidence.closeHand);
    EXPECT_EQ(evidence.labels.size(), 1u);
}

// The dump lists object keys in sorted order, so "people" precedes "shoe", and a zero confidence
// prints as 0.0; a default evidence gives an empty label object and close_hand false.
TEST(AccessoryEvidence, JsonHasExactlyTheTwoKeys) {
    const auto json = evidenceJson({{{"shoe", 0.25}, {"people", 0.0}}, true});
    EXPECT_EQ(json.dump(), R"({"accessory_labels":{"people":0.0,"shoe":0.25},"close_hand":true})");
    EXPECT_EQ(evidenceJson({}).dump(), R"({"accessory_labels":{},"close_hand":false})");
}

// Footwear backs both "shoe" and "shoes", Person backs "people", Boot "boot" and "High heels"
// "high_heel", while Laptop backs none; the two Footwear finds give 0.6, and Boot at 0.0 is still
// reported. The expected map uses the same float literals, so the widened values compare equal
// exactly.
TEST(ObjectClassifier, BestConfidencePerClassUnderTheLabelsItBacks) {
    const std::vector<DetectedObject> objects = {
        {"Footwear", 0.3f, {}}, {"Person", 0.1f, {}}, {"Footwear", 0.6f, {}},
        {"Laptop", 0.9f, {}},   {"Boot", 0.0f, {}},   {"High heels", 0.25f, {}},
    };
    const auto labels = labelMap(classificationsFromObjects(objects));
    EXPECT_EQ(labels, (LabelMap{{"shoe", 0.6f},
                                {"shoes", 0.6f},
                                {"people", 0.1f},
                                {"boot", 0.0},
                                {"high_heel", 0.25f}}));
}

TEST(ObjectClassifier, EveryClassIsReportedWithItsBestConfidenceOverBothViews) {
    // Per view, one anchor per class where that class's logit is high; the rest very low.
    const std::vector<std::string> labels = {"???", "Footwear", "Person", "Boot"};
    const auto& anchors = objectAnchors();
    const auto outputWith = [&](std::vector<std::pair<std::size_t, float>> logits) {
        ObjectModelOutput output;
        output.boxes.assign(anchors.size() * 4, 0.0f);
        // Logits are laid out anchor by anchor, one per label, so anchor a and label k sit at a *
        // labels.size() + k; every entry starts at -20.
        output.logits.assign(anchors.size() * labels.size(), -20.0f);
        for (std::size_t i = 0; i < logits.size(); ++i) {
            // The i-th pair goes to anchor i * 7, so each raised class lives at a different
            // anchor.
            output.logits[(i * 7) * labels.size() + logits[i].first] = logits[i].second;
        }
        return output;
    };
    // The whole view: Person about 0.88, Footwear 0.27; the zoomed-out view: Footwear 0.5.
    const std::vector<ObjectModelOutput> views = {outputWith({{2, 2.0f}, {1, -1.0f}}),
                                                  outputWith({{1, 0.0f}})};
    std::vector<Bitmap> inputs;
    const auto classify = objectClassifier(
        [&](const Bitmap& input) {
            inputs.push_back(input);
            // The model answers by call count: the first call gets the whole view's output and
            // every later call the last one.
            return views[std::min(inputs.size() - 1, views.size() - 1)];
        },
        labels);
    // A black picture, so in the zoomed-out view black marks the picture and 128 the grey padding
    // around it.
    Bitmap photo{60, 40, std::vector<std::uint8_t>(60 * 40 * 3, 0)};
    const auto map = labelMap(*classify(photo));
    ASSERT_EQ(inputs.size(), 2u);
    for (const auto& input : inputs) {
        EXPECT_EQ(input.width, objectInputSize);
        EXPECT_EQ(input.height, objectInputSize);
    }
    // The second view shows the (black) picture at half size amid grey.
    EXPECT_EQ(inputs[1].at(0, 0, 0), 128);
    EXPECT_EQ(inputs[1].at(150, 150, 0), 0);
    EXPECT_EQ(inputs[1].at(80, 80, 0), 0);
    EXPECT_EQ(inputs[1].at(70, 70, 0), 128);
    ASSERT_EQ(map.size(), 4u);
    EXPECT_NEAR(map.at("shoe"), 0.5, 1e-6);
    EXPECT_NEAR(map.at("shoes"), 0.5, 1e-6);
    EXPECT_NEAR(map.at("people"), 0.8808, 1e-4);
    EXPECT_GT(map.at("boot"), 0.0);
    EXPECT_LT(map.at("boot"), 1e-8);

    // A model that answers nothing is a failed classification.
    const auto silent = objectClassifier([](const Bitmap&) { return ObjectModelOutput{}; }, labels);
    // An empty model output yields nullopt rather than an empty list.
    EXPECT_FALSE(silent(photo));
}

} // namespace
} // namespace modaro::vision

namespace modaro::vision {
namespace {

// The first region is one square of side max(w, h) holding the whole photo; the rest are squares
// of side max(two thirds of the shorter side, a quarter of the longer) that together cover a 21 x
// 21 grid of sample points, with at most 16 regions in all. For 900 x 600 that side is max(400,
// 225) = 400; for 900 x 100 it is max(66.7, 225) = 225.
TEST(HandRegions, LargeSquaresThatCoverThePhoto) {
    for (const auto& [w, h] :
         std::vector<std::pair<int, int>>{{900, 600}, {600, 900}, {700, 700}, {900, 100}}) {
        const auto regions = handRegions(w, h);
        ASSERT_FALSE(regions.empty());
        // The first holds the whole photo.
        EXPECT_NEAR(regions[0].size, std::max(w, h), 1e-9);
        // Each point lies inside a square of two thirds of the shorter side, or a quarter of
        // the longer.
        const double small = std::max(std::min(w, h) * 2.0 / 3, std::max(w, h) / 4.0);
        for (double x = 0; x <= w; x += w / 20.0) {
            for (double y = 0; y <= h; y += h / 20.0) {
                // Tolerances of 1e-9 absorb rounding in the region edges and in the sample steps.
                EXPECT_TRUE(std::any_of(regions.begin(), regions.end(),
                                        [&](const auto& r) {
                                            return std::abs(r.size - small) < 1e-9 &&
                                                   x >= r.left - 1e-9 &&
                                                   x <= r.left + r.size + 1e-9 &&
                                                   y >= r.top - 1e-9 && y <= r.top + r.size + 1e-9;
                                        }))
                    << w << "x" << h << " at " << x << "," << y;
            }
        }
        EXPECT_LE(regions.size(), 16u) << w << "x" << h;
    }
}

// A fake landmark model that sees a "hand" where the input is dark: its joints spread over
// the dark pixels' bounding box; the presence grows with the dark share of the input (at
// most 1) and is lower for a hand cut by the input's edge.
HandLandmarks darkHand(const Bitmap& input) {
    // The bounding box starts inverted, so with no dark pixel right and bottom stay -1 and the
    // presence below comes out 0.
    int left = input.width, right = -1, top = input.height, bottom = -1, dark = 0;
    for (int y = 0; y < input.height; ++y) {
        for (int x = 0; x < input.width; ++x) {
            if (input.at(x, y, 0) < 128) {
                ++dark;
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
        }
    }
    HandLandmarks result;
    // cut is true when the dark box touches any edge of the input.
    const bool cut =
        left == 0 || top == 0 || right == input.width - 1 || bottom == input.height - 1;
    // Four times the dark share, capped at 1: a dark quarter of the input already gives 1.0, and a
    // cut hand gets 0.6 of that.
    result.presence =
        std::min(1.0f, 4.0f * dark / (input.width * input.height)) * (cut ? 0.6f : 1.0f);
    // Joints run evenly from the box's top-left to its bottom-right corner, three floats each (x,
    // y and 0), in input pixels.
    for (std::size_t i = 0; i < handJointCount; ++i) {
        const float t = static_cast<float>(i) / (handJointCount - 1);
        result.joints.insert(result.joints.end(),
                             {left + t * (right - left), top + t * (bottom - top), 0});
    }
    return result;
}

// A white photo with the block set to black; the block must lie within the photo, as nothing clips
// it.
Bitmap photoWithDarkBlock(int w, int h, PixelRect block) {
    Bitmap photo{w, h, std::vector<std::uint8_t>(static_cast<std::size_t>(w) * h * 3, 255)};
    for (int y = block.y; y < block.y + block.height; ++y) {
        for (int x = block.x; x < block.x + block.width; ++x) {
            for (int c = 0; c < 3; ++c) {
                photo.rgb[(static_cast<std::size_t>(y) * w + x) * 3 + c] = 0;
            }
        }
    }
    return photo;
}

// The 120 x 100 block spans x 150 to 269 and y 50 to 149 of a 300 x 200 photo, so the joints in
// normalised top-left coordinates should run from (0.5, 0.25) to about (0.9, 0.745). The model is
// called once per region plus once more, always at handInputSize, and the hand carries the best
// presence, 1.0, as each joint's confidence; its spread of 0.4 by 0.5 makes it a close hand.
TEST(DetectHands, TheSurestRegionGivesOneHandInPhotoCoordinates) {
    const auto photo = photoWithDarkBlock(300, 200, {150, 50, 120, 100});
    int calls = 0;
    const auto hands = detectHands(photo, [&calls](const Bitmap& input) {
        ++calls;
        EXPECT_EQ(input.width, handInputSize);
        EXPECT_EQ(input.height, handInputSize);
        return darkHand(input);
    });
    ASSERT_EQ(hands.size(), 1u);
    ASSERT_EQ(hands[0].size(), handJointCount);
    EXPECT_EQ(calls, static_cast<int>(handRegions(300, 200).size()) + 1);
    EXPECT_NEAR(hands[0].front().x, 0.5, 0.02);
    EXPECT_NEAR(hands[0].front().y, 0.25, 0.02);
    EXPECT_NEAR(hands[0].back().x, 0.9, 0.02);
    EXPECT_NEAR(hands[0].back().y, 0.75, 0.02);
    EXPECT_FLOAT_EQ(hands[0].front().confidence, 1.0f);
    EXPECT_TRUE(isCloseHand(hands[0]));
}

// A white photo gives presence 0, a model cut to 20 joints is refused, and an empty bitmap gives
// no hand.
TEST(DetectHands, NoHandWhenTheModelIsUnsureOrGivesTooFewJoints) {
    const auto white = photoWithDarkBlock(120, 80, {0, 0, 0, 0});
    EXPECT_TRUE(detectHands(white, darkHand).empty());
    const auto photo = photoWithDarkBlock(120, 80, {10, 10, 60, 60});
    EXPECT_TRUE(detectHands(photo, [](const Bitmap& input) {
                    auto landmarks = darkHand(input);
                    landmarks.joints.resize(20 * 3);
                    return landmarks;
                }).empty());
    EXPECT_TRUE(detectHands(Bitmap{}, darkHand).empty());
}

// A joint at input pixel (jx, jy) maps to left + jx * size / handInputSize, and likewise down from
// top: with region {100, -50, 448}, (112, 224) lands at (324, 398), consistent with an input size
// of 224, and (0, 0) at the region's corner (100, -50). Each joint takes the presence 0.8 as its
// confidence.
TEST(DetectHands, JointsMapFromTheRegionAndClipToThePhoto) {
    // Zeroed joints, three floats each, and a presence of 0.8.
    HandLandmarks landmarks{std::vector<float>(handJointCount * 3, 0.0f), 0.8f};
    landmarks.joints[0] = 112, landmarks.joints[1] = 224; // middle of the bottom edge
    const auto joints = handJointsInPhoto(landmarks, {100, -50, 448});
    ASSERT_EQ(joints.size(), handJointCount);
    EXPECT_DOUBLE_EQ(joints[0].x, 324);
    EXPECT_DOUBLE_EQ(joints[0].y, 398);
    EXPECT_DOUBLE_EQ(joints[1].x, 100);
    EXPECT_DOUBLE_EQ(joints[1].y, -50);
    EXPECT_FLOAT_EQ(joints[0].confidence, 0.8f);
    // The points span 40 x 20 about the centre (30, 30); the region is a square twice the longer
    // span, 80, centred there, so its corner is (-10, -10).
    const auto around = regionAroundHand({{10, 20, 1}, {50, 40, 1}});
    EXPECT_DOUBLE_EQ(around.size, 80);
    EXPECT_DOUBLE_EQ(around.left, -10);
    EXPECT_DOUBLE_EQ(around.top, -10);
}

} // namespace
} // namespace modaro::vision
