/*
 * Checks how the printer's paper is chosen for a job. setPaper picks one paper setting from the
 * driver's list, a fallback name or a custom size. setUpPaper builds on it: it turns a job,
 * whether a printer was chosen, the current setting, the driver's list and a PDF's first page into
 * either a PaperPlan or a Message. initialGeometry turns a plan into the sheet's geometry, and
 * acceptsExactPaper checks that a planned paper suits an actual-size page. A driver list of
 * std::nullopt is the unreadable list of the cases.
 */
#include "print/exact_paper.hpp"
#include "print/paper_setup.hpp"
#include "print/paper_sizes.hpp"

#include <gtest/gtest.h>

namespace modaro::print {
namespace {

// These names must be in the paper table, because the optional is dereferenced without a check.
const Size k100x148 = *paperSize("100x148");
const Size kA6 = *paperSize("A6");
const Size kA4 = *paperSize("A4");
// This is passed as the current setting, so an expected size of kLetter.size marks a case in which
// setPaper kept the size it was given.
const PaperSetting kLetter{"Letter", {612, 792}};

using Papers = std::optional<std::vector<DriverPaper>>;

// Gutenprint's SELPHY papers as the print dialog sizes them (the standard "Postcard"
// name stands for 100 x 148 mm), and the same list with the driver's raw numbers.
const Papers kSelphy = std::vector<DriverPaper>{
    {"Postcard", {283.46, 419.53}}, {"w253h337", {276.48, 353.28}}, {"w155h244", {160.32, 261.12}}};
// Its Postcard is 299.52 x 449.28, about 16 and 30 points off 100 x 148 mm (283.46 x 419.53).
// Nothing here matches by size, so only a fallback name can pick it.
const Papers kSelphyRaw =
    std::vector<DriverPaper>{{"Postcard", {299.52, 449.28}}, {"w253h337", {276.48, 353.28}}};

// The expected order is as follows. First comes the first driver entry within the tolerance on
// both sides; an entry exactly 2 points off already fails. Next comes the fallback name matched
// ignoring case, with the last such entry winning. Then, when a fallback is given, its name is
// used with the current size kept. Otherwise the requested name gets its own size. A matching name
// alone is not enough, and an unreadable list behaves like a list with no match.
TEST(SetPaperTest, PrefersTheDriversPaperThenFallbackThenCustom) {
    struct Case {
        const char* what;
        Size size;
        std::string name;
        Papers papers;
        std::optional<std::string> fallback;
        PaperSetting expected;
    };
    const std::vector<Case> cases = {
        {"entry within 2 points",
         k100x148,
         "100x148",
         std::vector<DriverPaper>{{"A4", {595, 842}}, {"hagaki", {283.5, 419.5}}},
         std::nullopt,
         {"hagaki", {283.5, 419.5}}},
        {"2 points is not enough (strict)",
         k100x148,
         "100x148",
         std::vector<DriverPaper>{{"near", {k100x148.width + 2, k100x148.height}}},
         std::nullopt,
         {"100x148", k100x148}},
        {"first matching entry wins",
         kA4,
         "A4",
         std::vector<DriverPaper>{{"A4", {595, 842}}, {"A4.Fullbleed", {595, 842}}},
         "A4",
         {"A4", {595, 842}}},
        {"no entry near: custom size",
         k100x148,
         "100x148",
         kSelphyRaw,
         std::nullopt,
         {"100x148", k100x148}},
        {"dialog-sized Postcard matches 100x148",
         k100x148,
         "100x148",
         kSelphy,
         std::nullopt,
         {"Postcard", {283.46, 419.53}}},
        {"fallback by driver name",
         kA6,
         "A6",
         kSelphyRaw,
         "Postcard",
         {"Postcard", {299.52, 449.28}}},
        {"fallback in any case",
         kA6,
         "A6",
         std::vector<DriverPaper>{{"POSTCARD", {299.52, 449.28}}, {"w253h337", {276.48, 353.28}}},
         "Postcard",
         {"POSTCARD", {299.52, 449.28}}},
        {"later fallback entry replaces earlier",
         kA6,
         "A6",
         std::vector<DriverPaper>{{"postcard", {1, 1}}, {"Postcard", {2, 2}}},
         "Postcard",
         {"Postcard", {2, 2}}},
        {"size match beats fallback",
         kA6,
         "A6",
         std::vector<DriverPaper>{{"Postcard", {299.52, 449.28}}, {"A6", {297, 420}}},
         "Postcard",
         {"A6", {297, 420}}},
        {"fallback missing: its name, size untouched",
         kA6,
         "A6",
         std::vector<DriverPaper>{{"A4", {595, 842}}},
         "Postcard",
         {"Postcard", kLetter.size}},
        {"unreadable list with fallback",
         kA6,
         "A6",
         std::nullopt,
         "Postcard",
         {"Postcard", kLetter.size}},
        {"unreadable list: name, custom size", kA6, "A6", std::nullopt, std::nullopt, {"A6", kA6}},
        {"name known to the printer but off by 2 points",
         kA4,
         "A4",
         std::vector<DriverPaper>{{"A4", {597.5, 842}}},
         std::nullopt,
         {"A4", kA4}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(setPaper(c.size, c.name, kLetter, c.papers, c.fallback), c.expected) << c.what;
    }
}

// When the requested size is used, it is written only if the current size is more than 1 point
// off. 595.5 x 842.5 is 0.22 and 0.61 off A4 and stays. 597 is 1.72 off and is replaced. A height
// 1.11 off is replaced together with the name.
TEST(SetPaperTest, CustomSizeOnlyWhenOffByMoreThanOnePoint) {
    const PaperSetting nearA4{"A4", {595.5, 842.5}};
    // Settings already 0.6 pt from the size: the name is set, the size stays.
    EXPECT_EQ(setPaper(kA4, "A4", nearA4, std::nullopt, std::nullopt), nearA4);
    const PaperSetting offA4{"A4", {597, 842}};
    EXPECT_EQ(setPaper(kA4, "A4", offA4, std::nullopt, std::nullopt), (PaperSetting{"A4", kA4}));
    EXPECT_EQ(setPaper(kA4, "A4", {"x", {595.28, 843}}, std::nullopt, std::nullopt),
              (PaperSetting{"A4", kA4}));
}

// Builds a job for the named paper, with a single file and the given batch kind.
PrintJob job(const std::string& paper, BatchKind batch) {
    return {paper, {"f"}, batch};
}

// Both boxes of the page cover the same w x h rectangle from the origin, so only the size and the
// rotation vary.
PdfPageBoxes pdfPage(double w, double h, int rotation = 0) {
    return {{0, 0, w, h}, {0, 0, w, h}, rotation};
}

// Photo jobs pass no first page. 100x148 finds the dialog-sized Postcard by size. A6 matches
// nothing by size and reaches the same entry only through the Postcard fallback, which the cases
// apply only with a chosen printer; without one, A6 gets its own size.
TEST(SetUpPaperTest, PhotosUseTheTableAndThePostcardFallback) {
    const PaperSetting current{"A4", {595.28, 841.89}};
    struct Case {
        const char* what;
        std::string paper;
        bool printerChosen;
        PaperSetting expected;
    };
    const std::vector<Case> cases = {
        {"100x148 on the SELPHY: no fallback, the matching entry",
         "100x148",
         true,
         {"Postcard", {283.46, 419.53}}},
        {"A6 on the SELPHY: Postcard fallback", "A6", true, {"Postcard", {283.46, 419.53}}},
        {"A6 without a chosen printer: no fallback", "A6", false, {"A6", kA6}},
    };
    for (const auto& c : cases) {
        const auto planned = setUpPaper(job(c.paper, BatchKind::photo), c.printerChosen, current,
                                        kSelphy, std::nullopt);
        // ASSERT ends the test on a failure, so std::get below never meets a Message.
        ASSERT_TRUE(std::holds_alternative<PaperPlan>(planned)) << c.what;
        const auto& plan = std::get<PaperPlan>(planned);
        EXPECT_EQ(plan.paper, c.expected) << c.what;
        EXPECT_EQ(plan.orientation, Orientation::portrait) << c.what;
        EXPECT_FALSE(plan.actualSize) << c.what;
    }
    // ExactPDF for photos is refused with a message instead of a plan.
    const auto exactPhotos =
        setUpPaper(job("ExactPDF", BatchKind::photo), true, current, kSelphy, std::nullopt);
    ASSERT_TRUE(std::holds_alternative<Message>(exactPhotos));
    EXPECT_EQ(std::get<Message>(exactPhotos).id, MessageId::exactSizeNeedsDocument);
}

TEST(SetUpPaperTest, DocumentsFollowTheirFirstPage) {
    const PaperSetting current{"Letter", {612, 792}};
    const Papers inkjet = std::vector<DriverPaper>{
        {"A4", {595.28, 841.89}}, {"A5", {419.53, 595.28}}, {"Postcard", {283.46, 419.53}}};
    struct Case {
        const char* what;
        std::string paper;
        bool printerChosen;
        PdfPageBoxes first;
        Papers papers;
        PaperSetting expected;
        Orientation orientation;
        std::optional<Size> actual;
    };
    // Orientation comes from the first page's size turned by its rotation. A tall page turned 90
    // degrees and a wide page not turned are landscape, while a wide page turned 270 is portrait,
    // and the paper stays the portrait A4 in each case. A first page that is not the chosen
    // paper's size gets its own size under an empty name. ExactPDF and the 100x148 page set the
    // actual size to the page as it lies, matched against portrait driver papers; with no match,
    // the plan names ExactPDF with the page's size.
    const std::vector<Case> cases = {
        {"A4 page on A4",
         "A4",
         true,
         pdfPage(595.28, 841.89),
         inkjet,
         {"A4", {595.28, 841.89}},
         Orientation::portrait,
         std::nullopt},
        {"rotated A4 page counts as landscape",
         "A4",
         true,
         pdfPage(595.28, 841.89, 90),
         inkjet,
         {"A4", {595.28, 841.89}},
         Orientation::landscape,
         std::nullopt},
        {"wide A4 page unrotated is landscape",
         "A4",
         false,
         pdfPage(841.89, 595.28),
         inkjet,
         {"A4", {595.28, 841.89}},
         Orientation::landscape,
         std::nullopt},
        {"wide page turned a quarter is portrait",
         "A4",
         false,
         pdfPage(841.89, 595.28, 270),
         inkjet,
         {"A4", {595.28, 841.89}},
         Orientation::portrait,
         std::nullopt},
        {"A4 fallback when the printer has no A4",
         "A4",
         true,
         pdfPage(595.28, 841.89),
         std::vector<DriverPaper>{{"Letter", {612, 792}}, {"a4", {590, 842}}},
         {"a4", {590, 842}},
         Orientation::portrait,
         std::nullopt},
        {"US Letter on A4: its own size, no fallback",
         "A4",
         true,
         pdfPage(612, 792),
         inkjet,
         {"", {612, 792}},
         Orientation::portrait,
         std::nullopt},
        {"ExactPDF 420 x 595",
         "ExactPDF",
         true,
         pdfPage(420, 595),
         inkjet,
         {"A5", {419.53, 595.28}},
         Orientation::portrait,
         Size{420, 595}},
        {"ExactPDF without a paper of the size",
         "ExactPDF",
         true,
         pdfPage(400, 600),
         inkjet,
         {"ExactPDF", {400, 600}},
         Orientation::portrait,
         Size{400, 600}},
        {"ExactPDF landscape page",
         "ExactPDF",
         true,
         pdfPage(595, 420),
         inkjet,
         {"A5", {419.53, 595.28}},
         Orientation::landscape,
         Size{595, 420}},
        {"100x148 PDF: exact size",
         "100x148",
         true,
         pdfPage(283.46, 419.53),
         inkjet,
         {"Postcard", {283.46, 419.53}},
         Orientation::portrait,
         Size{283.46, 419.53}},
    };
    for (const auto& c : cases) {
        const auto planned =
            setUpPaper(job(c.paper, BatchKind::pdf), c.printerChosen, current, c.papers, c.first);
        ASSERT_TRUE(std::holds_alternative<PaperPlan>(planned)) << c.what;
        const auto& plan = std::get<PaperPlan>(planned);
        EXPECT_EQ(plan.paper, c.expected) << c.what;
        EXPECT_EQ(plan.orientation, c.orientation) << c.what;
        EXPECT_EQ(plan.actualSize, c.actual) << c.what;
    }
}

// Pressing Print without changing anything confirms the paper chosen before the dialog;
// the actual-size check must accept it, for pages a little off the driver's A5 (in both
// directions, up to and past the tolerance).
TEST(SetUpPaperTest, ExactPdfAcceptsThePaperItChose) {
    const PaperSetting current{"Letter", {612, 792}};
    const Papers inkjet =
        std::vector<DriverPaper>{{"A4", {595.28, 841.89}}, {"A5", {419.53, 595.28}}};
    // Each offset is tried larger and smaller than the driver's A5. The plan names A5 only while
    // the offset is below kPaperTolerance, and names ExactPDF at the page's own size from there up
    // to 2.0.
    for (const double offset : {0.0, 0.3, 0.5, 0.99, 1.0, 1.01, 1.2, 1.5, 1.99, 2.0}) {
        for (const double sign : {1.0, -1.0}) {
            const PdfPageBoxes page = pdfPage(419.53 + sign * offset, 595.28 + sign * offset);
            const auto planned =
                setUpPaper(job("ExactPDF", BatchKind::pdf), true, current, inkjet, page);
            ASSERT_TRUE(std::holds_alternative<PaperPlan>(planned));
            const auto& plan = std::get<PaperPlan>(planned);
            ASSERT_TRUE(plan.actualSize);
            EXPECT_EQ(plan.paper.name == "A5", offset < kPaperTolerance) << offset * sign;
            EXPECT_TRUE(acceptsExactPaper(plan.paper.size, 1, *plan.actualSize)) << offset * sign;
        }
    }
    // The page of the report: 420 x 596.5 pt preselects A5 and is then accepted on it.
    const auto planned =
        setUpPaper(job("ExactPDF", BatchKind::pdf), true, current, inkjet, pdfPage(420, 596.5));
    const auto& plan = std::get<PaperPlan>(planned);
    EXPECT_EQ(plan.paper.name, "A5");
    // 420 x 596.5 is 0.47 and 1.22 points off A5 (419.53 x 595.28). A5 is therefore chosen, and it
    // must then be accepted for that page.
    EXPECT_TRUE(acceptsExactPaper(plan.paper.size, 1, *plan.actualSize));
}

// The expected geometry is the planned paper turned for landscape, with width and height swapped.
// The imageable bounds cover the whole sheet from the origin, and the scale is 1.
TEST(InitialGeometryTest, ThePlannedSheetTurnedAndWhollyReachable) {
    struct Case {
        const char* what;
        PaperPlan plan;
        PrintGeometry expected;
    };
    const std::vector<Case> cases = {
        {"portrait postcard",
         {{"Postcard", {283.46, 419.53}}, Orientation::portrait, std::nullopt},
         {{283.46, 419.53}, {0, 0, 283.46, 419.53}, 1.0}},
        {"landscape A4 lies on its side",
         {{"A4", {595.28, 841.89}}, Orientation::landscape, std::nullopt},
         {{841.89, 595.28}, {0, 0, 841.89, 595.28}, 1.0}},
        // The actual size decides only the drawing; the sheet is the planned paper.
        {"landscape page at actual size",
         {{"ExactPDF", {420, 595}}, Orientation::landscape, Size{595, 420}},
         {{595, 420}, {0, 0, 595, 420}, 1.0}},
    };
    for (const auto& c : cases) {
        const PrintGeometry geometry = initialGeometry(c.plan);
        EXPECT_EQ(geometry.paperSize, c.expected.paperSize) << c.what;
        EXPECT_EQ(geometry.imageableBounds, c.expected.imageableBounds) << c.what;
        EXPECT_EQ(geometry.scale, c.expected.scale) << c.what;
    }
}

} // namespace
} // namespace modaro::print
