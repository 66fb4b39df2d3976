#include "picker/poppler/logo_raster.hpp"

#include "common/gobject_ptr.hpp"
#include "common/page_image_budget.hpp"
#include "common/qpdf/page_images.hpp"
#include "common/regular_file.hpp"
#include "picker/cairo/png_file.hpp"
#include "picker/logo_size.hpp"
#include "picker/page_box.hpp"
#include "picker/qpdf/stated_boxes.hpp"

#include <cairo.h>
#include <cmath>
#include <poppler.h>

namespace modaro::picker {

namespace {

bool nearlyEqual(double a, double b) {
    return std::fabs(a - b) < 1e-6;
}

// poppler-glib has no getter for /Rotate; the displayed size is the crop box turned by it,
// so a swapped size tells a quarter turn (the only thing the raster size depends on).
int quarterTurnFrom(const PopplerRectangle& crop, double displayedWidth, double displayedHeight) {
    const double width = crop.x2 - crop.x1;
    const double height = crop.y2 - crop.y1;
    const bool swapped = nearlyEqual(displayedWidth, height) && nearlyEqual(displayedHeight, width);
    return swapped && !nearlyEqual(width, height) ? 90 : 0;
}

} // namespace

bool rasterizeLogoPDF(const std::string& pdfPath, const std::string& pngPath) {
    // A named pipe would block the run until a writer comes.
    if (!isRegularFile(pdfPath)) {
        return false;
    }
    const auto stated = firstPageStatedBoxes(pdfPath);
    if (!stated || !hasSoundBoxes(*stated)) {
        return false;
    }
    // An image past the budget would be decoded whole (gigabytes from a small file), and a
    // failed allocation leaves the raster transparent without any error.
    const auto imagePixels = largestPageImagePixels(pdfPath);
    if (imagePixels && !imagePixels->empty() && !pageImagesWithinBudget(imagePixels->front())) {
        return false;
    }
    auto file = GObjectPtr<GFile>::adopt(g_file_new_for_path(pdfPath.c_str()));
    GError* rawError = nullptr;
    auto document = GObjectPtr<PopplerDocument>::adopt(
        poppler_document_new_from_gfile(file.get(), nullptr, nullptr, &rawError));
    GErrorPtr error(rawError);
    if (!document || poppler_document_get_n_pages(document.get()) < 1) {
        return false;
    }
    auto page = GObjectPtr<PopplerPage>::adopt(poppler_document_get_page(document.get(), 0));
    if (!page) {
        return false;
    }
    PopplerRectangle crop{};
    poppler_page_get_crop_box(page.get(), &crop);
    double displayedWidth = 0;
    double displayedHeight = 0;
    poppler_page_get_size(page.get(), &displayedWidth, &displayedHeight);
    const auto pixels = logoPixelSize(std::fabs(crop.x2 - crop.x1), std::fabs(crop.y2 - crop.y1),
                                      quarterTurnFrom(crop, displayedWidth, displayedHeight));
    if (!pixels || !(displayedWidth > 0) || !(displayedHeight > 0)) {
        return false;
    }
    CairoSurfacePtr surface(
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(pixels->width), int(pixels->height)));
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) {
        return false;
    }
    {
        CairoPtr cr(cairo_create(surface.get()));
        cairo_scale(cr.get(), double(pixels->width) / displayedWidth,
                    double(pixels->height) / displayedHeight);
        // No background fill: where the page has no ink the logo stays transparent.
        poppler_page_render(page.get(), cr.get());
        if (cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS) {
            return false;
        }
    }
    cairo_surface_flush(surface.get());
    return writePngWhole(surface.get(), pngPath);
}

} // namespace modaro::picker
