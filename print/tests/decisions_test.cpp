// The smaller decisions: PDF page boxes, the exact-paper check and the run's outcome.
#include "print/exact_paper.hpp"
#include "print/pdf_page_boxes.hpp"
#include "print/run_outcome.hpp"

#include <gtest/gtest.h>

namespace modaro::print {
namespace {

TEST(PdfPageBoxesTest, LandscapeDetectionWithRotation) {
    struct Case {
        double w;
        double h;
        int rotation;
        bool landscape;
    };
    // Rotation wraps around 360, including negative and larger values: -90 acts as 270 and 450 as
    // 90. A quarter turn swaps the sides, so a turned portrait page is landscape and a turned
    // landscape one is not. A square page is never landscape.
    const std::vector<Case> cases = {
        {595.28, 841.89, 0, false},  {841.89, 595.28, 0, true},   {595.28, 841.89, 90, true},
        {595.28, 841.89, -90, true}, {595.28, 841.89, 270, true}, {841.89, 595.28, 90, false},
        {841.89, 595.28, 180, true}, {595.28, 841.89, 450, true}, {500, 500, 90, false},
    };
    for (const auto& c : cases) {
        // Media and crop boxes are identical here, so only the size and rotation decide.
        EXPECT_EQ(isLandscape({{0, 0, c.w, c.h}, {0, 0, c.w, c.h}, c.rotation}), c.landscape)
            << c.w << "x" << c.h << " @" << c.rotation;
    }
}

TEST(PdfPageBoxesTest, CropBoxPlacedInTheShownMediaBox) {
    // Media 600 x 800; crop leaves 10 left, 20 bottom, 30 right, 40 top.
    const Rect media{0, 0, 600, 800};
    // Rect is x, y, width, height, so this crop spans 10 to 570 across and 20 to 760 up.
    const Rect crop{10, 20, 560, 740};
    struct Case {
        int rotation;
        Rect expected;
    };
    // The expected rectangles are in the shown, turned frame, with y measured from the top. At 0
    // degrees the top gap of 40 becomes y. At a quarter turn, width and height swap to 740 by 560.
    const std::vector<Case> cases = {
        {0, {10, 40, 560, 740}},
        {90, {20, 10, 740, 560}},  // bottom gap goes left, left gap goes to the top
        {180, {30, 20, 560, 740}}, // right gap goes left, bottom gap goes to the top
        {270, {40, 30, 740, 560}}, // top gap goes left, right gap goes to the top
        {-90, {40, 30, 740, 560}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(shownCropInMedia({media, crop, c.rotation}), c.expected) << c.rotation;
    }
    // A crop box reaching past the media box is limited to it.
    EXPECT_EQ(shownCropInMedia({media, {-50, -50, 900, 900}, 0}), (Rect{0, 0, 600, 800}));
    // A quarter turn swaps the media size to 800 by 600.
    EXPECT_EQ(shownSize(media, 90), (Size{800, 600}));
}

TEST(ExactPaperTest, PaperMustMatchWithinThePaperToleranceAtTheConfirmedScale) {
    const Size portraitA5{420, 595};
    struct Case {
        const char* what;
        Size confirmed;
        double scale;
        bool accepted;
    };
    // The tolerance is strictly under two points in each dimension: 1.9 points off passes, exactly
    // 2 off in either width or height fails. Swapped orientation fails, and so does a 0.9 scale.
    const std::vector<Case> cases = {
        {"same paper", {419.53, 595.28}, 1, true},
        {"within a point", {421, 594}, 1, true},
        {"1.9 points off", {421.9, 593.1}, 1, true},
        {"landscape paper for a portrait page", {595.28, 419.53}, 1, false},
        {"90 % scale", {419.53, 595.28}, 0.9, false},
        {"other paper", {595.28, 841.89}, 1, false},
        {"two points off (strict)", {422, 595}, 1, false},
        {"two points short in height", {420, 593}, 1, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(acceptsExactPaper(c.confirmed, c.scale, portraitA5), c.accepted) << c.what;
    }
    // Landscape paper is accepted for a landscape page; the differences here are 0.28 and 0.47
    // points.
    EXPECT_TRUE(acceptsExactPaper({595.28, 419.53}, 1, {595, 420}));
}

TEST(RunOutcomeTest, RejectionThenFailureThenDecodeFailureThenDisposition) {
    const std::optional<std::string> none;
    struct Case {
        const char* what;
        DialogOutcome dialog;
        std::optional<std::string> invalidPhoto;
        RunOutcome expected;
    };
    // The cases pin down runOutcome's order: a rejected paper hides an undecodable photo, and a
    // failure outranks it too. An undecodable photo gives status 1 whether the job was sent or
    // cancelled, and it stops the printer from being remembered.
    const std::vector<Case> cases = {
        {"sent", {.applied = true}, none, {0, "submitted", std::nullopt, true}},
        {"cancelled", {}, none, {2, "cancelled", std::nullopt, false}},
        {"saved to a file",
         {.applied = true, .savedToFile = true},
         none,
         {2, "cancelled", std::nullopt, false}},
        {"preview",
         {.applied = true, .previewed = true},
         none,
         {2, "cancelled", std::nullopt, false}},
        {"paper rejected",
         {.rejectedPaper = true},
         "x.jpg",
         {1, std::nullopt, Message{MessageId::paperRejected, {}}, false}},
        {"undecodable photo after sending",
         {.applied = true},
         "b.jpg",
         {1, std::nullopt, Message{MessageId::undecodablePhoto, "b.jpg"}, false}},
        {"undecodable photo after cancelling",
         {},
         "b.jpg",
         {1, std::nullopt, Message{MessageId::undecodablePhoto, "b.jpg"}, false}},
        {"print to file failed",
         {.applied = false, .savedToFile = true, .failed = true, .failure = "Permission denied"},
         none,
         {1, std::nullopt, Message{MessageId::printFailed, "Permission denied"}, false}},
        {"a failure outranks an undecodable photo",
         {.failed = true, .failure = "refused"},
         "b.jpg",
         {1, std::nullopt, Message{MessageId::printFailed, "refused"}, false}},
        {"preview with nothing to show it",
         {.applied = true, .previewed = true, .previewUnavailable = true},
         none,
         {1, std::nullopt, Message{MessageId::noPreviewer, {}}, false}},
    };
    // RunOutcome uses the defaulted operator==, so every field must match, including
    // rememberPrinter.
    for (const auto& c : cases) {
        EXPECT_EQ(runOutcome(c.dialog, c.invalidPhoto), c.expected) << c.what;
    }
}

} // namespace
} // namespace modaro::print
