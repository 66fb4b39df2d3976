// The page adapters against real files: PDF boxes and rotation read back through poppler,
// and pages drawn by PhotoPrintView into an image, probed by pixel.
#include "print/cairo/photo_print_view.hpp"

#include <filesystem>
#include <fstream>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <sstream>

namespace modaro::print {
namespace {

struct Mark {
    double r, g, b;
    Rect box; // PDF user space, y up
};

struct PdfPageSpec {
    Rect media;
    std::optional<Rect> crop;
    int rotate = 0;
    std::vector<Mark> marks;
};

std::string boxText(const Rect& r) {
    std::ostringstream out;
    out << r.minX() << " " << r.minY() << " " << r.maxX() << " " << r.maxY();
    return out.str();
}

// A hand-written PDF whose boxes, rotation and marks are known exactly.
void writePdf(const std::filesystem::path& path, const std::vector<PdfPageSpec>& pages) {
    std::vector<std::string> objects(2);
    std::string kids;
    for (const auto& page : pages) {
        std::ostringstream ops;
        for (const auto& m : page.marks) {
            ops << m.r << " " << m.g << " " << m.b << " rg " << m.box.x << " " << m.box.y << " "
                << m.box.width << " " << m.box.height << " re f\n";
        }
        const std::string stream = ops.str();
        objects.push_back("<< /Length " + std::to_string(stream.size()) + " >>\nstream\n" + stream +
                          "\nendstream");
        const std::size_t content = objects.size();
        std::string entries = "/Type /Page /Parent 2 0 R /MediaBox [" + boxText(page.media) +
                              "] /Contents " + std::to_string(content) + " 0 R /Resources << >>";
        if (page.crop) {
            entries += " /CropBox [" + boxText(*page.crop) + "]";
        }
        entries += " /Rotate " + std::to_string(page.rotate);
        objects.push_back("<< " + entries + " >>");
        kids += std::to_string(objects.size()) + " 0 R ";
    }
    objects[0] = "<< /Type /Catalog /Pages 2 0 R >>";
    objects[1] =
        "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) + " >>";
    std::string out = "%PDF-1.4\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(out.size());
        out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const std::size_t xref = out.size();
    out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (auto offset : offsets) {
        char line[24];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
        out += line;
    }
    out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) +
           " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    std::ofstream(path, std::ios::binary) << out;
}

class DrawingTest : public testing::Test {
protected:
    void SetUp() override {
        folder_ = std::filesystem::path(g_get_tmp_dir()) /
                  ("modaro-print-drawing-" + std::to_string(g_random_int()));
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    std::vector<PrintablePage> pagesOf(const std::string& name, bool pdf) {
        auto made = makePages((folder_ / name).string(), pdf);
        EXPECT_TRUE((std::holds_alternative<std::vector<PrintablePage>>(made)));
        return std::get<std::vector<PrintablePage>>(std::move(made));
    }

    // Draws page `index` the way the dialog does (band origin on the sheet) into an image
    // of the sheet's size, one pixel per point; returns the image.
    CairoSurfacePtr drawSheet(PhotoPrintView& view, int index, const PrintGeometry& geometry) {
        CairoSurfacePtr surface(cairo_image_surface_create(
            CAIRO_FORMAT_ARGB32, static_cast<int>(geometry.paperSize.width),
            static_cast<int>(geometry.paperSize.height)));
        cairo_t* cr = cairo_create(surface.get());
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        const Point origin = view.bandOriginOnSheet(geometry);
        cairo_translate(cr, origin.x, origin.y);
        view.drawPage(cr, index, geometry);
        cairo_destroy(cr);
        cairo_surface_flush(surface.get());
        return surface;
    }

    // The colour at (x, y), y counted from the sheet's top: 'r', 'g', 'b', 'w'hite or '?'.
    static char colourAt(cairo_surface_t* surface, int x, int y) {
        const unsigned char* row =
            cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface);
        const uint32_t pixel = reinterpret_cast<const uint32_t*>(row)[x];
        const int r = (pixel >> 16) & 0xff, g = (pixel >> 8) & 0xff, b = pixel & 0xff;
        if (r > 200 && g > 200 && b > 200) {
            return 'w';
        }
        if (r > 200 && g < 60 && b < 60) {
            return 'r';
        }
        if (g > 200 && r < 60 && b < 60) {
            return 'g';
        }
        if (b > 200 && r < 60 && g < 60) {
            return 'b';
        }
        return '?';
    }

    std::filesystem::path folder_;
};

TEST_F(DrawingTest, ReadsMediaCropAndRotationOfEachPage) {
    const Rect media{0, 0, 600, 800};
    const Rect crop{100, 100, 400, 600};
    writePdf(folder_ / "boxes.pdf", {{media, crop, 0, {}},
                                     {media, crop, 90, {}},
                                     {media, crop, 180, {}},
                                     {media, crop, 270, {}},
                                     {{10, 20, 300, 400}, std::nullopt, -90, {}}});
    const auto pages = pagesOf("boxes.pdf", true);
    ASSERT_EQ(pages.size(), 5u);
    const int rotations[] = {0, 90, 180, 270, 270};
    for (int i = 0; i < 4; ++i) {
        const auto& boxes = std::get<DocumentPage>(pages[i]).boxes;
        EXPECT_EQ(boxes.mediaBox, media) << i;
        EXPECT_EQ(boxes.cropBox, crop) << i;
        EXPECT_EQ(normalizedRotation(boxes.rotation), rotations[i]) << i;
    }
    const auto& last = std::get<DocumentPage>(pages[4]).boxes;
    EXPECT_EQ(last.mediaBox, (Rect{10, 20, 300, 400}));
    EXPECT_EQ(last.cropBox, last.mediaBox);
    EXPECT_EQ(normalizedRotation(last.rotation), 270);
}

TEST_F(DrawingTest, FittedPageShowsTheTurnedCropBox) {
    // Media 600 x 800 with a 400 x 600 crop box, turned 90 degrees: shown 600 x 400.
    // Red sits in the crop box's lower left corner, blue outside the crop box.
    writePdf(folder_ / "turned.pdf",
             {{{0, 0, 600, 800},
               Rect{100, 100, 400, 600},
               90,
               {{1, 0, 0, {100, 100, 50, 50}}, {0, 0, 1, {0, 0, 90, 90}}}}});
    PhotoPrintView view(pagesOf("turned.pdf", true), {}, std::nullopt);
    const PrintGeometry landscapeSheet{{600, 400}, {0, 0, 600, 400}, 1};
    auto sheet = drawSheet(view, 0, landscapeSheet);
    // Turning clockwise brings the lower left corner to the top left.
    EXPECT_EQ(colourAt(sheet.get(), 10, 10), 'r');
    EXPECT_EQ(colourAt(sheet.get(), 590, 390), 'w');
    EXPECT_EQ(colourAt(sheet.get(), 300, 200), 'w');
    for (int x = 0; x < 600; x += 7) {
        for (int y = 0; y < 400; y += 7) {
            ASSERT_NE(colourAt(sheet.get(), x, y), 'b') << x << "," << y;
        }
    }
}

TEST_F(DrawingTest, FittedPageIsReducedNeverEnlarged) {
    writePdf(folder_ / "small.pdf",
             {{{0, 0, 100, 100}, std::nullopt, 0, {{0, 1, 0, {0, 0, 100, 100}}}},
              {{0, 0, 1200, 800}, std::nullopt, 0, {{0, 1, 0, {0, 0, 1200, 800}}}}});
    PhotoPrintView view(pagesOf("small.pdf", true), {}, std::nullopt);
    const PrintGeometry sheet{{400, 600}, {0, 0, 400, 600}, 1};
    auto small = drawSheet(view, 0, sheet);
    EXPECT_EQ(colourAt(small.get(), 200, 300), 'g'); // centred
    EXPECT_EQ(colourAt(small.get(), 140, 300), 'w'); // not enlarged: 100 pt wide
    EXPECT_EQ(colourAt(small.get(), 260, 300), 'w');
    auto large = drawSheet(view, 1, sheet);
    // 1200 x 800 reduced to 400 x 266.7, centred: bands above and below.
    EXPECT_EQ(colourAt(large.get(), 5, 300), 'g');
    EXPECT_EQ(colourAt(large.get(), 200, 160), 'w');
    EXPECT_EQ(colourAt(large.get(), 200, 440), 'w');
    EXPECT_EQ(colourAt(large.get(), 200, 170), 'g');
}

TEST_F(DrawingTest, ActualSizeKeepsThePagesOwnOriginOnTheSheet) {
    // A5 page (420 x 595) with a crop box inset by 20 and a red mark 40..60 from its top
    // left corner; printed at actual size on a sheet whose printer borders are 18 left,
    // 36 bottom, 30 right, 24 top. The mark must land 40..60 from the sheet's corner.
    writePdf(folder_ / "a5.pdf",
             {{{0, 0, 420, 595},
               Rect{20, 20, 380, 555},
               0,
               {{1, 0, 0, {40, 595 - 60, 20, 20}}, {0, 0, 1, {0, 0, 15, 15}}}}});
    PhotoPrintView view(pagesOf("a5.pdf", true), {}, Size{420, 595});
    const Size paper{420, 595};
    const PrintGeometry geometry{paper, imageableBounds(paper, {24, 36, 18, 30}), 1};
    auto sheet = drawSheet(view, 0, geometry);
    EXPECT_EQ(colourAt(sheet.get(), 50, 50), 'r');
    EXPECT_EQ(colourAt(sheet.get(), 38, 50), 'w');
    EXPECT_EQ(colourAt(sheet.get(), 50, 62), 'w');
    // Outside the crop box nothing is drawn, and outside the printable area nothing either.
    EXPECT_EQ(colourAt(sheet.get(), 5, 590), 'w');
}

TEST_F(DrawingTest, PhotoIsFittedUnturnedAndADamagedOneLeavesABlankPage) {
    auto* pixels = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 300, 200);
    gdk_pixbuf_fill(pixels, 0x0000ffff);
    GdkPixbuf* corner = gdk_pixbuf_new_subpixbuf(pixels, 0, 0, 30, 30);
    gdk_pixbuf_fill(corner, 0xff0000ff);
    g_object_unref(corner);
    gdk_pixbuf_save(pixels, (folder_ / "wide.jpg").c_str(), "jpeg", nullptr, nullptr);
    gdk_pixbuf_save(pixels, (folder_ / "later-bad.jpg").c_str(), "jpeg", nullptr, nullptr);
    g_object_unref(pixels);

    auto pages = pagesOf("wide.jpg", false);
    auto more = pagesOf("later-bad.jpg", false);
    pages.push_back(std::move(more.front()));
    std::ofstream(folder_ / "later-bad.jpg", std::ios::trunc) << "no longer a photo";

    PhotoPrintView view(std::move(pages), {}, std::nullopt);
    const PrintGeometry sheet{{283, 419}, {0, 0, 283, 419}, 1};
    auto first = drawSheet(view, 0, sheet);
    // 300 x 200 on 283 x 419: 283 x 188.7, equal bands above and below.
    EXPECT_EQ(colourAt(first.get(), 141, 209), 'b');
    EXPECT_EQ(colourAt(first.get(), 5, 120), 'r'); // the red corner stays top left
    EXPECT_EQ(colourAt(first.get(), 141, 110), 'w');
    EXPECT_EQ(colourAt(first.get(), 141, 120), 'b');
    EXPECT_EQ(colourAt(first.get(), 141, 305), 'w');
    EXPECT_EQ(colourAt(first.get(), 141, 298), 'b');
    EXPECT_FALSE(view.invalidPhoto());

    auto second = drawSheet(view, 1, sheet);
    EXPECT_EQ(view.invalidPhoto(), std::optional<std::string>("later-bad.jpg"));
    for (int y = 0; y < 419; y += 10) {
        ASSERT_EQ(colourAt(second.get(), 141, y), 'w') << y;
    }
}

TEST_F(DrawingTest, ScaleEnlargesTheLayoutSoThePrintStillFillsThePage) {
    writePdf(folder_ / "three.pdf", {{{0, 0, 100, 100}}, {{0, 0, 100, 100}}, {{0, 0, 100, 100}}});
    PhotoPrintView view(pagesOf("three.pdf", true), {}, std::nullopt);
    const PrintGeometry half{{283, 419}, {0, 0, 283, 419}, 0.5};
    EXPECT_EQ(view.pageSize(half), (Size{566, 838}));
    EXPECT_EQ(view.layout().frameSize(), (Size{566, 838 * 3}));
}

} // namespace
} // namespace modaro::print
