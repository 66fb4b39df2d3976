/*
 * Tests of photo analysis, run through a fake of every analysis step, and of the held-card helpers
 * it uses. FakeSteps holds what each step returns, a flag per step that makes it throw, and
 * records of the calls it gets; steps() wraps these in lambdas that capture the fake itself, so a
 * fake must stay alive while its steps are used. Each test builds a fake, runs analyzePhoto on a
 * blank photo and checks the result's keys, the errors listed, which steps were called with what,
 * and the order between the text step and the others. The held-card tests check region geometry
 * and crop rounding with worked pixel numbers.
 */
#include "vision/held_cards.hpp"
#include "vision/photo_analysis.hpp"

#include <chrono>
#include <future>
#include <gtest/gtest.h>
#include <stdexcept>

namespace modaro::vision {
namespace {

// Width defaults to 0.05, so the cases vary only the centre and the height: faceAt(0.5, 0.4, 0.1)
// has its top-left at (0.475, 0.35).
DetectorRect faceAt(double centreX, double centreY, double height, double width = 0.05) {
    return detectorRectFromTopLeft(centreX - width / 2, centreY - height / 2, width, height);
}

// A body observation whose points become the given top-left joints, each at confidence 0.9
// unless given.
BodyObservation body(std::map<std::string, std::array<double, 3>> joints) {
    BodyObservation observation;
    for (const auto& [name, p] : joints) {
        // The observation's y runs the other way, so 1 - y turns a given top-left y into it: a
        // neck given at 0.2 is stored at 0.8; the third number is the joint's confidence.
        observation[name] = {p[0], 1 - p[1], static_cast<float>(p[2])};
    }
    return observation;
}

Bitmap blankPhoto(int width, int height) {
    // Mid-grey in every channel, three bytes per pixel, so no real detector would find anything in
    // it.
    return Bitmap{width, height, std::vector<std::uint8_t>(std::size_t(width) * height * 3, 128)};
}

// Every step succeeds and finds nothing; the counters show which ran.
struct FakeSteps {
    std::vector<TextLine> text;
    std::vector<DetectorRect> faces;
    std::vector<BodyObservation> bodies;
    std::vector<SalientObject> salient;
    std::vector<DetectorRect> rectangles;
    // Non-empty by default, so a run that asks for a descriptor shows it under face_descriptor.
    std::optional<std::vector<float>> descriptor = std::vector<float>{0.5f, -0.25f};
    std::optional<nlohmann::json> evidence =
        nlohmann::json{{"accessory_labels", {{"boot", 0.7}}}, {"close_hand", false}};
    // Larger than the 220 x 147 photo run() analyses; the crop sizes in the held-card tests follow
    // from these two sizes.
    std::optional<Bitmap> cardPhoto = blankPhoto(420, 280);
    // Each flag makes its step throw a runtime_error whose message the errors list quotes.
    bool textFails = false, facesFail = false, bodiesFail = false, saliencyFails = false;
    bool rectanglesFail = false, descriptorFails = false, evidenceFails = false;

    // Calls are counted only for steps whose call count the tests check.
    int saliencyCalls = 0, cardPhotoCalls = 0, rectangleCalls = 0, evidenceCalls = 0;
    // One entry per saliency call: whether it was asked to treat the photo as a picture of an
    // object.
    std::vector<bool> askedAsObjectPhoto;
    std::vector<DetectorRect> descriptorFaces;
    // Width and height of each crop passed to the recogniser; its size also numbers the text the
    // fake returns.
    std::vector<std::pair<int, int>> cropSizes;

    // The lambdas capture this: the fake must outlive the returned steps, and changing a field
    // changes what they return.
    AnalysisSteps steps() {
        AnalysisSteps s;
        s.text = [this] {
            if (textFails) {
                throw std::runtime_error("text model broken");
            }
            return text;
        };
        s.faces = [this] {
            if (facesFail) {
                throw std::runtime_error("face model broken");
            }
            return faces;
        };
        s.bodies = [this](const std::vector<DetectorRect>&) {
            if (bodiesFail) {
                throw std::runtime_error("pose model broken");
            }
            return bodies;
        };
        s.saliency = [this](bool objectPhoto) {
            ++saliencyCalls;
            askedAsObjectPhoto.push_back(objectPhoto);
            if (saliencyFails) {
                throw std::runtime_error("saliency broken");
            }
            return salient;
        };
        s.cardPhoto = [this] {
            ++cardPhotoCalls;
            return cardPhoto;
        };
        s.recognizeCrop = [this](const Bitmap& crop) {
            cropSizes.emplace_back(crop.width, crop.height);
            // One line per crop, named by the crop's order (卡1, 卡2), so a test can tell which
            // region a text came from; its box covers the whole crop.
            return std::vector<TextLine>{
                {"卡" + std::to_string(cropSizes.size()), 0.9f, Box{0, 0, 1, 1}}};
        };
        s.rectangles = [this] {
            ++rectangleCalls;
            if (rectanglesFail) {
                throw std::runtime_error("rectangles broken");
            }
            return rectangles;
        };
        s.descriptor = [this](const DetectorRect& face) {
            descriptorFaces.push_back(face);
            if (descriptorFails) {
                throw std::runtime_error("feature model broken");
            }
            return descriptor;
        };
        s.evidence = [this] {
            ++evidenceCalls;
            if (evidenceFails) {
                throw std::runtime_error("classifier broken");
            }
            return evidence;
        };
        return s;
    }

    // The photo is blank, so the result depends only on what the fake steps return.
    nlohmann::json run() { return analyzePhoto(blankPhoto(220, 147), steps()); }
};

TEST(Analysis, PhotoWithNothingHasEmptyListsFocusAndEvidenceButNoErrors) {
    FakeSteps fake;
    // Top-left (0.2, 0.3), 0.4 by 0.5; the focus's second number expected below is this top, 0.3.
    fake.salient = {{0.7f, detectorRectFromTopLeft(0.2, 0.3, 0.4, 0.5)}};
    const auto result = fake.run();
    for (const char* key : {"text", "faces", "poses", "rectangles"}) {
        EXPECT_EQ(result.at(key), nlohmann::json::array()) << key;
    }
    EXPECT_FALSE(result.contains("face_descriptor"));
    EXPECT_FALSE(result.contains("errors"));
    EXPECT_TRUE(fake.descriptorFaces.empty());
    // Rectangles are asked for only where a face was found.
    EXPECT_EQ(fake.rectangleCalls, 0) << "no faces: no rectangle request";
    ASSERT_TRUE(result.contains("focus"));
    EXPECT_NEAR(result["focus"][1].get<double>(), 0.3, 1e-12);
    EXPECT_EQ(result["accessory_labels"], (nlohmann::json{{"boot", 0.7}}));
    EXPECT_EQ(result["close_hand"], false);
    // Seven keys: text, faces, poses, rectangles, focus, accessory_labels and close_hand; no
    // face_descriptor and no errors.
    EXPECT_EQ(result.size(), 7u);
    EXPECT_EQ(fake.askedAsObjectPhoto, std::vector<bool>{true});
}

// Only a photo without people looks for its subject against the border: with people, the
// border's contrast takes in the person and the scene around them alike.
TEST(Analysis, AnObjectPhotoHasNoFaceAndNoBody) {
    struct Case {
        const char* what;
        bool face, body, objectPhoto;
    };
    const Case cases[] = {{"nothing found", false, false, true},
                          {"a small face", true, false, false},
                          {"a body without a face", false, true, false}};
    for (const auto& c : cases) {
        FakeSteps fake;
        if (c.face) {
            // A face this small is still a person, so saliency is asked with false.
            fake.faces = {detectorRectFromTopLeft(0.7, 0.7, 0.05, 0.05)};
        }
        if (c.body) {
            fake.bodies = {body({{"rightWrist", {0.6, 0.7, 0.9}}})};
        }
        fake.run();
        EXPECT_EQ(fake.askedAsObjectPhoto, std::vector<bool>{c.objectPhoto}) << c.what;
    }
}

TEST(Analysis, ListsTextFaceAndBodyFailuresInOrderAndKeepsOthersSilent) {
    struct Case {
        const char* what;
        bool text, faces, bodies;
        std::vector<std::string> errors;
    };
    // The text step's failure carries its own prefix; the face and pose failures are listed as
    // thrown. The list keeps the order text, faces, bodies whichever of them fail.
    const std::vector<Case> cases{
        {"text alone", true, false, false, {"文字识别：text model broken"}},
        {"faces and bodies", false, true, true, {"face model broken", "pose model broken"}},
        {"bodies alone", false, false, true, {"pose model broken"}},
        {"all three",
         true,
         true,
         true,
         {"文字识别：text model broken", "face model broken", "pose model broken"}},
    };
    for (const auto& c : cases) {
        FakeSteps fake;
        fake.faces = {faceAt(0.5, 0.3, 0.3)};
        fake.bodies = {body({{"nose", {0.5, 0.3, 0.9}}, {"neck", {0.5, 0.45, 0.9}}})};
        fake.textFails = c.text, fake.facesFail = c.faces, fake.bodiesFail = c.bodies;
        const auto result = fake.run();
        ASSERT_TRUE(result.contains("errors")) << c.what;
        EXPECT_EQ(result["errors"].get<std::vector<std::string>>(), c.errors) << c.what;
        // Text stays an empty list whether or not its own step failed.
        EXPECT_EQ(result["text"], nlohmann::json::array()) << c.what;
        if (c.faces) {
            EXPECT_EQ(result["faces"], nlohmann::json::array()) << c.what;
            EXPECT_FALSE(result.contains("face_descriptor")) << c.what;
        }
    }

    // Failures of saliency, rectangles, descriptor and evidence leave no error and only drop or
    // empty their own keys.
    FakeSteps silent;
    silent.faces = {faceAt(0.5, 0.3, 0.3)};
    silent.bodies = {body({{"rightWrist", {0.6, 0.7, 0.9}}})};
    silent.saliencyFails = silent.rectanglesFail = silent.descriptorFails = true;
    silent.evidenceFails = true;
    const auto result = silent.run();
    EXPECT_FALSE(result.contains("errors"));
    EXPECT_FALSE(result.contains("focus"));
    EXPECT_FALSE(result.contains("face_descriptor"));
    EXPECT_EQ(result["rectangles"], nlohmann::json::array());
    // Each silently failing step was still called once: a face and a wrist are enough to ask for
    // rectangles.
    EXPECT_EQ(silent.rectangleCalls, 1);
    EXPECT_EQ(silent.saliencyCalls, 1);
}

TEST(Analysis, EvidenceGateSkipsProminentFacesAndFullBodies) {
    struct Case {
        const char* what;
        std::vector<DetectorRect> faces;
        std::vector<BodyObservation> bodies;
        bool skipped;
    };
    const auto fullBody =
        body({{"nose", {0.5, 0.1, 0.9}}, {"neck", {0.5, 0.2, 0.9}}, {"leftKnee", {0.5, 0.7, 0.9}}});
    // Face cases: height 0.1 centred at y 0.4 and height 0.3 at 0.35 skip the evidence step; 0.3
    // at 0.5 and 0.099 at 0.4 don't, and any one face meeting the rule is enough. Body cases:
    // nose, neck and either knee skip it; a missing joint, or a knee at confidence 0.19, doesn't.
    const std::vector<Case> cases{
        {"no faces, no bodies", {}, {}, false},
        {"height 0.1 at centre y 0.4 counts", {faceAt(0.5, 0.4, 0.1)}, {}, true},
        {"portrait, 0.3 at 0.35", {faceAt(0.5, 0.35, 0.3)}, {}, true},
        {"0.3 at 0.5 is too low", {faceAt(0.5, 0.5, 0.3)}, {}, false},
        {"0.099 is too small", {faceAt(0.5, 0.4, 0.099)}, {}, false},
        {"any face counts, not only the tallest",
         {faceAt(0.5, 0.8, 0.3), faceAt(0.2, 0.2, 0.12)},
         {},
         true},
        {"small face, body with nose, neck and left knee",
         {faceAt(0.5, 0.1, 0.06)},
         {fullBody},
         true},
        {"right knee as good as left",
         {},
         {body({{"nose", {0.5, 0.1, 0.9}},
                {"neck", {0.5, 0.2, 0.9}},
                {"rightKnee", {0.5, 0.7, 0.9}}})},
         true},
        {"knee without nose",
         {},
         {body({{"neck", {0.5, 0.2, 0.9}}, {"leftKnee", {0.5, 0.7, 0.9}}})},
         false},
        {"nose and neck without knee",
         {},
         {body({{"nose", {0.5, 0.1, 0.9}}, {"neck", {0.5, 0.2, 0.9}}})},
         false},
        {"knee below 0.2 confidence is no joint",
         {},
         {body({{"nose", {0.5, 0.1, 0.9}},
                {"neck", {0.5, 0.2, 0.9}},
                {"leftKnee", {0.5, 0.7, 0.19}}})},
         false},
    };
    for (const auto& c : cases) {
        FakeSteps fake;
        fake.faces = c.faces;
        fake.bodies = c.bodies;
        const auto result = fake.run();
        // A skipped gate means the evidence step is never called, not called and discarded.
        EXPECT_EQ(fake.evidenceCalls, c.skipped ? 0 : 1) << c.what;
        EXPECT_EQ(result.contains("accessory_labels"), !c.skipped) << c.what;
        EXPECT_EQ(result.contains("close_hand"), !c.skipped) << c.what;
    }
}

TEST(Analysis, EvidenceAddsOnlyItsTwoKeysAndNothingWhenItHasNone) {
    FakeSteps none;
    // The step succeeds but finds nothing: it is still called once and adds neither key.
    none.evidence.reset();
    const auto without = none.run();
    EXPECT_EQ(none.evidenceCalls, 1);
    EXPECT_FALSE(without.contains("accessory_labels"));
    EXPECT_FALSE(without.contains("close_hand"));

    FakeSteps stray;
    // The stray text key is not copied: the result's text stays the text step's empty list.
    stray.evidence = nlohmann::json{
        {"accessory_labels", nlohmann::json::object()}, {"close_hand", true}, {"text", "not ours"}};
    const auto result = stray.run();
    EXPECT_EQ(result["accessory_labels"], nlohmann::json::object());
    EXPECT_EQ(result["close_hand"], true);
    EXPECT_EQ(result["text"], nlohmann::json::array());

    FakeSteps failing;
    failing.evidenceFails = true;
    const auto silent = failing.run();
    EXPECT_FALSE(silent.contains("accessory_labels"));
    EXPECT_FALSE(silent.contains("errors"));
}

TEST(Analysis, DescribesTheTallestFaceAndListsFacesTallestFirst) {
    FakeSteps fake;
    const auto first = faceAt(0.2, 0.5, 0.1), tallest = faceAt(0.5, 0.5, 0.3),
               third = faceAt(0.8, 0.5, 0.1);
    // The first and third faces tie at 0.1 and keep their given order after the tallest.
    fake.faces = {first, tallest, third};
    const auto result = fake.run();
    ASSERT_EQ(fake.descriptorFaces.size(), 1u);
    EXPECT_EQ(fake.descriptorFaces[0], tallest);
    EXPECT_EQ(result["faces"], (nlohmann::json{box(tallest), box(first), box(third)}));
    EXPECT_EQ(result["face_descriptor"], (nlohmann::json{0.5, -0.25}));

    FakeSteps refused;
    refused.faces = {tallest};
    // A step that returns nothing, without throwing, just leaves face_descriptor out.
    refused.descriptor.reset();
    EXPECT_FALSE(refused.run().contains("face_descriptor"));
}

TEST(Analysis, FocusIsTheStrictlyMostConfidentObject) {
    const auto a = detectorRectFromTopLeft(0.1, 0.1, 0.2, 0.2);
    const auto b = detectorRectFromTopLeft(0.5, 0.5, 0.3, 0.3);
    const auto c = detectorRectFromTopLeft(0.6, 0.1, 0.1, 0.1);
    struct Case {
        std::vector<SalientObject> objects;
        std::optional<DetectorRect> focus;
    };
    // Ties keep the earlier object: a over b at 0.5, b over c at 0.6; an empty list gives no
    // focus.
    const std::vector<Case> cases{
        {{}, std::nullopt},
        {{{0.5f, a}, {0.5f, b}}, a},
        {{{0.4f, a}, {0.6f, b}, {0.6f, c}}, b},
        {{{0.2f, a}, {0.1f, b}, {0.3f, c}}, c},
    };
    for (const auto& c : cases) {
        const auto found = focusOf(c.objects);
        ASSERT_EQ(found.has_value(), c.focus.has_value());
        if (found) {
            // The focus comes back in the box form, so the expected rectangle is converted the
            // same way.
            EXPECT_EQ(*found, box(*c.focus));
        }
    }
}

// The full-length photo of the card example: a small high face, neck at 0.2, the right
// wrist hanging at (0.55, 0.45), the left only 0.05 below the neck.
FakeSteps fullLengthWithCard() {
    FakeSteps fake;
    // Centre y 0.12, height 0.08: small and high enough for the held-card condition, with the neck
    // below.
    fake.faces = {faceAt(0.5, 0.12, 0.08)};
    fake.bodies = {body({{"nose", {0.5, 0.11, 0.9}},
                         {"neck", {0.5, 0.2, 0.9}},
                         {"leftWrist", {0.45, 0.25, 0.9}},
                         {"rightWrist", {0.55, 0.45, 0.9}}})};
    // A salient object covering the whole frame, so a focus would show if saliency were asked.
    fake.salient = {{0.9f, detectorRectFromTopLeft(0, 0, 1, 1)}};
    return fake;
}

// The text step takes longest: the focus, rectangles, descriptor and evidence steps run
// while it is still at work, not after it. Held cards are read only once it has found no
// text, so their reading waits for it.
TEST(Analysis, StepsThatNeedNoTextRunWhileTheTextStepWorks) {
    FakeSteps fake;
    // Low and small, so neither gate skips evidence, while a face still asks for a descriptor.
    fake.faces = {faceAt(0.5, 0.7, 0.05)};
    fake.salient = {{0.7f, detectorRectFromTopLeft(0.2, 0.3, 0.4, 0.5)}};
    auto steps = fake.steps();
    // Set once, when evidence has finished; a second set_value would throw, so evidence must run
    // only once here.
    std::promise<void> evidenceGathered;
    auto evidenceStep = steps.evidence;
    steps.evidence = [&] {
        auto found = evidenceStep();
        evidenceGathered.set_value();
        return found;
    };
    // Bounded, so that steps run in the wrong order fail the test rather than hang it.
    bool othersRanFirst = false;
    auto textStep = steps.text;
    steps.text = [&, gathered = evidenceGathered.get_future().share()] {
        // If evidence only ran after the text step, this wait would time out and leave the flag
        // false.
        othersRanFirst = gathered.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
        return textStep();
    };
    const auto result = analyzePhoto(blankPhoto(220, 147), steps);
    EXPECT_TRUE(othersRanFirst);
    EXPECT_EQ(fake.saliencyCalls, 1);
    EXPECT_EQ(fake.descriptorFaces.size(), 1u);
    EXPECT_TRUE(result.contains("focus"));
    EXPECT_TRUE(result.contains("face_descriptor"));
    EXPECT_TRUE(result.contains("accessory_labels"));

    auto card = fullLengthWithCard();
    auto cardSteps = card.steps();
    bool textDone = false, cardReadAfterText = false;
    // No text, so the held cards are read, and the recogniser records whether the text step had
    // finished first.
    cardSteps.text = [&] {
        textDone = true;
        return std::vector<TextLine>{};
    };
    auto crop = cardSteps.recognizeCrop;
    cardSteps.recognizeCrop = [&](const Bitmap& picture) {
        cardReadAfterText = textDone;
        return crop(picture);
    };
    analyzePhoto(blankPhoto(220, 147), cardSteps);
    EXPECT_TRUE(cardReadAfterText);
}

TEST(HeldCardRegions, WristsBelowTheNeckThenTheBottomBand) {
    const auto fake = fullLengthWithCard();
    const auto regions = cardRegions(fake.faces[0], bodyPoints(fake.bodies)[0]);
    // The wrist square, then the bottom band; the band's left edge here is the face's centre x
    // less 0.35.
    const std::vector<Box> expected{{0.37, 0.31, 0.36, 0.36}, {0.15, 0.73, 0.7, 0.26}};
    ASSERT_EQ(regions.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        for (int k = 0; k < 4; ++k) {
            EXPECT_NEAR(regions[i][k], expected[i][k], 1e-9) << i << "," << k;
        }
    }
    // A face near the left edge: the band starts at 0.04, not at -0.15.
    EXPECT_NEAR(cardRegions(faceAt(0.2, 0.12, 0.08), {{"neck", {0.2, 0.2, 0.9}}})[0][0], 0.04,
                1e-12);
}

TEST(HeldCardRegions, ConditionNeedsASmallTopFaceAndANeck) {
    const JointMap neck{{"neck", {0.5, 0.2, 0.9}}};
    struct Case {
        const char* what;
        std::vector<DetectorRect> faces;
        std::vector<JointMap> poses;
        bool holds;
    };
    // Face height 0.08 at centre y 0.12 holds; height 0.14 or centre y 0.23 fails; only the first
    // body is looked at, so a neck in the second counts for nothing.
    const std::vector<Case> cases{
        {"small top face and neck", {faceAt(0.5, 0.12, 0.08)}, {neck}, true},
        {"height exactly 0.14", {faceAt(0.5, 0.12, 0.14)}, {neck}, false},
        {"centre y 0.23", {faceAt(0.5, 0.23, 0.08)}, {neck}, false},
        {"no faces", {}, {neck}, false},
        {"no bodies", {faceAt(0.5, 0.12, 0.08)}, {}, false},
        {"first body empty", {faceAt(0.5, 0.12, 0.08)}, {JointMap{}, neck}, false},
        {"first body without neck",
         {faceAt(0.5, 0.12, 0.08)},
         {{{"nose", {0.5, 0.1, 0.9}}}},
         false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(cardRegionCondition(c.faces, c.poses), c.holds) << c.what;
    }
}

TEST(HeldCardRegions, ReadAtTheLargerSizeOnlyWhenTheWholePhotoHadNoText) {
    auto fake = fullLengthWithCard();
    auto result = fake.run();
    // The larger photo is fetched once, and saliency is not asked at all.
    EXPECT_EQ(fake.cardPhotoCalls, 1);
    EXPECT_EQ(fake.saliencyCalls, 0) << "card reading replaces the saliency step";
    EXPECT_FALSE(result.contains("focus"));
    // The 420 x 280 photo: the wrist square [0.37, 0.31, 0.36, 0.36] covers columns 155 to
    // 307 and rows 86 to 188; the band [0.15, 0.73, 0.7, 0.26] columns 63 to 357, rows 204
    // to 278.
    EXPECT_EQ(fake.cropSizes, (std::vector<std::pair<int, int>>{{152, 102}, {294, 74}}));
    ASSERT_EQ(result["text"].size(), 2u);
    EXPECT_EQ(result["text"][0]["text"], "卡1");
    // A line's box in the crop maps back to the photo: the whole-crop box {0, 0, 1, 1} of the
    // first crop starts at the region's 0.37.
    EXPECT_NEAR(result["text"][0]["box"][0].get<double>(), 0.37, 1e-9);
    EXPECT_NEAR(result["text"][1]["box"][1].get<double>(), 0.73, 1e-9);

    auto found = fullLengthWithCard();
    found.text = {{"王小明", 0.95f, Box{0.1, 0.1, 0.2, 0.05}}};
    result = found.run();
    // Text found in the whole photo: neither the larger photo nor any crop is asked for.
    EXPECT_EQ(found.cardPhotoCalls, 0);
    EXPECT_TRUE(found.cropSizes.empty());
    ASSERT_EQ(result["text"].size(), 1u);
    EXPECT_EQ(result["text"][0]["text"], "王小明");

    // The larger decode failed: the regions are cut from the detection photo.
    auto fallback = fullLengthWithCard();
    fallback.cardPhoto.reset();
    result = fallback.run();
    // On 220 x 147: columns 0.37 x 220 = 81.4 to 0.73 x 220 = 160.6 become 81 to 161, 80 wide;
    // rows 45.57 to 98.49 become 45 to 99, 54 high; the band 33 to 187 by 107 to 146, 154 by 39.
    EXPECT_EQ(fallback.cropSizes, (std::vector<std::pair<int, int>>{{80, 54}, {154, 39}}));
}

TEST(HeldCardRegions, ClipToThePhotoAndSkipSmallOrMissingOnes) {
    struct Case {
        const char* what;
        Box region;
        std::optional<CardCrop> crop;
    };
    // On 1000 x 1000: a region past an edge is cut to the photo (0.82 + 0.36 leaves 0.18, 180
    // pixels); a 15-pixel-wide remainder, or one wholly outside, gives no crop; 0.1005 to 0.2005
    // widens to pixels 100 to 201, 101 wide, while the region keeps its unrounded numbers.
    const std::vector<Case> cases{
        {"past the right edge",
         {0.82, 0.5, 0.36, 0.36},
         CardCrop{{820, 500, 180, 360}, {0.82, 0.5, 0.18, 0.36}}},
        {"past the top-left corner",
         {-0.1, -0.05, 0.36, 0.36},
         CardCrop{{0, 0, 260, 310}, {0, 0, 0.26, 0.31}}},
        {"outside the photo", {1.1, 0.5, 0.36, 0.36}, std::nullopt},
        {"15 pixels left inside", {0.985, 0.5, 0.36, 0.36}, std::nullopt},
        {"widened to whole pixels",
         {0.1005, 0.2, 0.1, 0.1},
         CardCrop{{100, 200, 101, 100}, {0.1005, 0.2, 0.1, 0.1}}},
    };
    for (const auto& c : cases) {
        const auto crop = clippedRegionCrop(c.region, 1000, 1000);
        ASSERT_EQ(crop.has_value(), c.crop.has_value()) << c.what;
        if (crop) {
            EXPECT_EQ(crop->pixels, c.crop->pixels) << c.what;
            for (int k = 0; k < 4; ++k) {
                EXPECT_NEAR(crop->region[k], c.crop->region[k], 1e-9) << c.what;
            }
        }
    }
    // Lines of a clipped region map into the clipped part; a failing region is skipped.
    int calls = 0;
    const auto lines =
        readCardRegions({{0.82, 0.5, 0.36, 0.36}, {0.1, 0.1, 0.3, 0.3}}, blankPhoto(1000, 1000),
                        [&](const Bitmap&) -> std::vector<TextLine> {
                            // The second region's reader throws; that region is skipped and the
                            // first region's line kept.
                            if (++calls == 2) {
                                throw std::runtime_error("unreadable");
                            }
                            return {{"A", 0.9f, Box{0.5, 0.5, 0.5, 0.5}}};
                        });
    ASSERT_EQ(lines.size(), 1u);
    // In the clipped region x 0.82, width 0.18, the line's 0.5 becomes 0.82 + 0.5 x 0.18 = 0.91
    // and its width 0.5 x 0.18 = 0.09.
    EXPECT_NEAR(lines[0].box[0], 0.91, 1e-9);
    EXPECT_NEAR(lines[0].box[2], 0.09, 1e-9);
    EXPECT_EQ(calls, 2);
}

TEST(HeldCards, KeepsCardSizedRectanglesNearAHandOrLowUnderASmallTopFace) {
    const auto largeFace = faceAt(0.5, 0.3, 0.3);
    const auto smallTop = faceAt(0.5, 0.12, 0.08);
    const JointMap rightHand{{"rightWrist", {0.6, 0.5, 0.8}}};
    auto card = [](double cx, double cy, double w, double h) {
        return detectorRectFromTopLeft(cx - w / 2, cy - h / 2, w, h);
    };
    struct Case {
        const char* what;
        DetectorRect face;
        JointMap body;
        DetectorRect rect;
        bool kept;
        bool asked; // whether the detector is asked at all
    };
    // A rectangle centred 0.1 beside and 0.05 below the wrist is kept, 0.2 beside is not; 0.5 wide
    // is kept beside a large face but not under a small top one; higher than 0.52 or narrower than
    // 0.035 is dropped; low in the frame under a small top face counts with only a neck, unless
    // far to the side; a wrist counts from confidence 0.3, and below it with a large face the
    // detector is not asked.
    const std::vector<Case> cases{
        {"0.1 beside and 0.05 below the hand", largeFace, rightHand, card(0.7, 0.55, 0.2, 0.12),
         true, true},
        {"0.2 beside the hand", largeFace, rightHand, card(0.8, 0.55, 0.2, 0.12), false, true},
        {"0.5 wide near a hand, large face", largeFace, rightHand, card(0.6, 0.5, 0.5, 0.3), true,
         true},
        {"0.5 wide near a hand, small top face", smallTop, rightHand, card(0.6, 0.5, 0.5, 0.3),
         false, true},
        {"higher than 0.52", largeFace, rightHand, card(0.6, 0.5, 0.3, 0.53), false, true},
        {"narrower than 0.035", largeFace, rightHand, card(0.6, 0.5, 0.03, 0.05), false, true},
        {"low in the frame under a small top face", smallTop, JointMap{{"neck", {0.5, 0.2, 0.9}}},
         card(0.7, 0.8, 0.2, 0.12), true, true},
        {"low but too far aside of the face", smallTop, JointMap{{"neck", {0.5, 0.2, 0.9}}},
         card(0.9, 0.8, 0.15, 0.12), false, true},
        {"hand at exactly 0.3 confidence", largeFace, JointMap{{"rightWrist", {0.6, 0.5, 0.3}}},
         card(0.6, 0.5, 0.2, 0.12), true, true},
        {"hand below 0.3 confidence, large face", largeFace,
         JointMap{{"rightWrist", {0.6, 0.5, 0.29}}}, card(0.6, 0.5, 0.2, 0.12), false, false},
    };
    for (const auto& c : cases) {
        int calls = 0;
        const auto kept = heldCardRectangles({c.face}, {c.body}, [&] {
            ++calls;
            return std::vector<DetectorRect>{c.rect};
        });
        EXPECT_EQ(kept.size(), c.kept ? 1u : 0u) << c.what;
        if (c.kept && !kept.empty()) {
            EXPECT_EQ(kept[0], box(c.rect)) << c.what;
        }
        EXPECT_EQ(calls, c.asked ? 1 : 0) << c.what;
    }
    // A detector that throws yields no rectangles rather than an exception.
    EXPECT_TRUE(heldCardRectangles({largeFace}, {rightHand}, []() -> std::vector<DetectorRect> {
                    throw std::runtime_error("no detector");
                }).empty());
    // With no body at all the detector is never asked.
    EXPECT_TRUE(heldCardRectangles({largeFace}, {}, [] {
                    ADD_FAILURE() << "no body: no request";
                    return std::vector<DetectorRect>{};
                }).empty());
}

} // namespace
} // namespace modaro::vision
