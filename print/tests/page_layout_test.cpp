#include "print/page_layout.hpp"
#include "print/paper_sizes.hpp"

#include <gtest/gtest.h>

namespace modaro::print {
namespace {

constexpr double kTolerance = 0.01;

void expectRect(const Rect& actual, const Rect& expected) {
    EXPECT_NEAR(actual.x, expected.x, kTolerance);
    EXPECT_NEAR(actual.y, expected.y, kTolerance);
    EXPECT_NEAR(actual.width, expected.width, kTolerance);
    EXPECT_NEAR(actual.height, expected.height, kTolerance);
}

TEST(PaperSizesTest, TableHoldsMillimetreSizesInPoints) {
    struct Case {
        const char* name;
        double widthMm;
        double heightMm;
    };
    const std::vector<Case> cases = {{"100x148", 100, 148},
                                     {"A6", 105, 148},
                                     {"A5", 148, 210},
                                     {"A4", 210, 297},
                                     {"A3", 297, 420}};
    ASSERT_EQ(paperSizes().size(), cases.size());
    for (const auto& c : cases) {
        const auto size = paperSize(c.name);
        ASSERT_TRUE(size) << c.name;
        EXPECT_DOUBLE_EQ(size->width, c.widthMm * 72 / 25.4) << c.name;
        EXPECT_DOUBLE_EQ(size->height, c.heightMm * 72 / 25.4) << c.name;
    }
    EXPECT_NEAR(paperSize("100x148")->width, 283.46456692913387, 1e-9);
    EXPECT_NEAR(paperSize("A4")->height, 841.8897637795276, 1e-9);
    EXPECT_FALSE(paperSize("a4"));
    EXPECT_FALSE(paperSize("ExactPDF"));
}

TEST(PrintableBoundsTest, ImageableAreaLimitedToThePaper) {
    const Size a4{595.28, 841.89};
    struct Case {
        PrintGeometry geometry;
        std::optional<Size> actualSize;
        Rect expected;
    };
    const std::vector<Case> cases = {
        {{a4, {18, 36, 559.28, 769.89}, 1}, std::nullopt, {18, 36, 559.28, 769.89}},
        // Imageable bounds reaching past the paper are cut at its edge.
        {{a4, {-10, -10, 700, 900}, 1}, std::nullopt, {0, 0, 595.28, 841.89}},
        // No overlap at all: the whole paper.
        {{a4, {700, 900, 50, 50}, 1}, std::nullopt, {0, 0, 595.28, 841.89}},
        {{a4, {0, 0, 0, 0}, 1}, std::nullopt, {0, 0, 595.28, 841.89}},
        // With an actual size, the paper is that size.
        {{a4, {10, 10, 800, 800}, 1}, Size{420, 595}, {10, 10, 410, 585}},
    };
    for (const auto& c : cases) {
        expectRect(printableBounds(c.geometry, c.actualSize), c.expected);
    }
}

TEST(PageSizeTest, DividesByTheScaleAndResizesTheFrame) {
    const Rect bounds{0, 0, 283, 419};
    struct Case {
        double scale;
        Size expected;
    };
    for (const auto& c : std::vector<Case>{{1, {283, 419}},
                                           {0.5, {566, 838}},
                                           {2, {141.5, 209.5}},
                                           {0, {28300, 41900}},
                                           {-1, {28300, 41900}}}) {
        const Size size = pageSize(bounds, c.scale);
        EXPECT_NEAR(size.width, c.expected.width, kTolerance) << c.scale;
        EXPECT_NEAR(size.height, c.expected.height, kTolerance) << c.scale;
    }

    PageLayout layout(3);
    layout.update(pageSize(bounds, 0.5));
    EXPECT_EQ(layout.layoutSize(), (Size{566, 838}));
    EXPECT_EQ(layout.frameSize(), (Size{566, 838 * 3}));
    layout.update(pageSize(bounds, 1));
    EXPECT_EQ(layout.frameSize(), (Size{283, 419 * 3}));
}

TEST(PageRectTest, PagesAreStackedBandsWithPageOneLowest) {
    const Size page{200, 300};
    expectRect(pageRect(1, page), {0, 0, 200, 300});
    expectRect(pageRect(3, page), {0, 600, 200, 300});

    struct Case {
        Rect dirty;
        PageIndexRange expected;
    };
    for (const auto& c : std::vector<Case>{{pageRect(1, page), {0, 1}},
                                           {pageRect(3, page), {2, 3}},
                                           {{0, 150, 200, 300}, {0, 2}},
                                           {{0, -500, 200, 2000}, {0, 3}},
                                           {{0, 900, 200, 300}, {}}}) {
        EXPECT_EQ(pageIndexRange(c.dirty, page, 3), c.expected)
            << c.dirty.y << "+" << c.dirty.height;
    }
    EXPECT_EQ(pageIndexRange(pageRect(1, page), {0, 300}, 3), PageIndexRange{});
}

TEST(PageRectTest, EachSheetsBandHoldsItsOwnPageOnly) {
    // The band of page n, computed as (n - 1) x height, divided by that height again may
    // land a hair past a whole number; the band must still touch no neighbouring page.
    // Real heights: the table's papers as given and with a printer's borders taken off
    // (SELPHY and inkjet borders, a generic office printer's 12 pt), at 100 % and 90 %.
    constexpr int pageCount = 200;
    const std::vector<Margins> borders = {{},
                                          {.top = 8.5, .bottom = 8.5, .left = 8.5, .right = 8.5},
                                          {.top = 12, .bottom = 12, .left = 12, .right = 12},
                                          {.top = 9.4, .bottom = 14.6, .left = 3.4, .right = 3.4}};
    for (const auto& paper : paperSizes()) {
        for (const auto& margins : borders) {
            for (const double scale : {1.0, 0.9}) {
                const Rect printable = imageableBounds(paper.size, margins);
                const Size page = pageSize(printable, scale);
                for (int index = 0; index < pageCount; ++index) {
                    ASSERT_EQ(pageIndexRange(pageRect(index + 1, page), page, pageCount),
                              (PageIndexRange{index, index + 1}))
                        << paper.name << " page height " << page.height << " index " << index;
                }
            }
        }
    }
}

TEST(PhotoFitTest, TouchesTwoSidesCentredNeverCropped) {
    const Rect page{0, 419, 283, 419}; // page 2 of a 283 x 419 layout
    struct Case {
        Size pixels;
        Rect expected;
    };
    const std::vector<Case> cases = {
        // Landscape photo on portrait paper: equal bands above and below.
        {{3000, 2000}, {0, 419 + (419 - 188.6667) / 2, 283, 188.6667}},
        // Small portrait photo is enlarged to the full height, centred horizontally.
        {{400, 600}, {(283 - 279.3333) / 2, 419, 279.3333, 419}},
        {{283, 419}, {0, 419, 283, 419}},
    };
    for (const auto& c : cases) {
        expectRect(fittedPhotoRect(c.pixels, page), c.expected);
    }
}

TEST(PhotoFitTest, DecodesLargePhotosReducedButAboveThePrintResolution) {
    struct Case {
        Size pixels;
        Size page;
        int expected;
    };
    const std::vector<Case> cases = {
        // 4000 px across 297.6 pt (4.13 in): 968 ppi, so half still gives 484 ppi.
        {{4000, 3000}, {297.64, 419.53}, 2},
        {{4000, 3000}, {841.89, 1190.55}, 1},  // A3: full size needed
        {{8000, 6000}, {283.46, 419.53}, 4},   // 2032 ppi: a quarter gives 508
        {{24000, 16000}, {283.46, 419.53}, 8}, // never below an eighth
        {{1200, 800}, {283.46, 419.53}, 1},    // already below 300 ppi doubled
        {{3000, 2000}, {283, 419}, 2},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(photoDecodeReduction(c.pixels, c.page, 300), c.expected)
            << c.pixels.width << "x" << c.pixels.height;
    }
}

TEST(PdfPlacementTest, ReducesToFitButNeverEnlarges) {
    const Rect target{0, 0, 500, 800};
    expectRect(placedBoxRect({250, 400}, target), {125, 200, 250, 400});
    expectRect(placedBoxRect({1000, 800}, target), {0, 200, 500, 400});
    const double fittedHeight = 841.89 * 500 / 595.28;
    expectRect(placedBoxRect({595.28, 841.89}, target),
               {0, (800 - fittedHeight) / 2, 500, fittedHeight});
}

TEST(ActualSizeTest, PaperOriginFallsOnTheSheetCorner) {
    // A4 at actual size with a printer border of 18 pt left and 36 pt bottom, page 2.
    const Rect printable{18, 36, 559.28, 769.89};
    const Rect page = pageRect(2, printable.size());
    const Rect target = actualSizeTarget(page, printable, {595.28, 841.89});
    expectRect(target, {-18, 769.89 - 36, 595.28, 841.89});
    // In the page's own space (y down) the sheet's top edge lies above the band by the
    // top border: 841.89 - 36 - 769.89 = 36.
    expectRect(toPageSpace(target, page), {-18, -36, 595.28, 841.89});
}

TEST(PageSpaceTest, FlipsWithinTheBand) {
    const Rect page{0, 300, 200, 300};
    expectRect(toPageSpace({10, 300, 50, 20}, page), {10, 280, 50, 20});
    expectRect(toPageSpace(page, page), {0, 0, 200, 300});
}

TEST(MarginsTest, LandscapeTurnsTheSheetsBorders) {
    const Margins portrait{.top = 1, .bottom = 2, .left = 3, .right = 4};
    EXPECT_EQ(marginsForOrientation(portrait, Orientation::portrait), portrait);
    EXPECT_EQ(marginsForOrientation(portrait, Orientation::landscape),
              (Margins{.top = 3, .bottom = 4, .left = 2, .right = 1}));
    expectRect(imageableBounds({595, 842}, portrait), {3, 2, 588, 839});
}

} // namespace
} // namespace modaro::print
