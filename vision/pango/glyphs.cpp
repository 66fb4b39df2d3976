/*
 * Renders one character into RGB bitmaps with Pango on a Cairo image surface, once for each
 * pairing of two families with two weights. `renderedGlyphs` tries the four faces in a fixed
 * order: Sans regular, Sans bold, Serif regular, Serif bold. It keeps each picture that `drawn`
 * returns and leaves out faces whose font lacks the character.
 */
#include "vision/pango/glyphs.hpp"

#include "common/cairo_ptr.hpp"
#include "common/gobject_ptr.hpp"

#include <memory>
#include <optional>
#include <pango/pangocairo.h>

namespace modaro::vision {

namespace {

struct FontDescriptionDeleter {
    void operator()(PangoFontDescription* description) const {
        pango_font_description_free(description);
    }
};

// The character drawn in one face; nothing where no installed font holds it.
std::optional<Bitmap> drawn(const std::string& character, const char* family, PangoWeight weight,
                            int pixels) {
    // The canvas is twice the font size on each side, so at the default of 64 pixels it is 128 by
    // 128, which leaves room around the glyph.
    const int side = pixels * 2;
    const CairoSurfacePtr surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, side, side));
    const CairoPtr cairo(cairo_create(surface.get()));
    cairo_set_source_rgb(cairo.get(), 1, 1, 1);
    cairo_paint(cairo.get());
    const auto layout = GObjectPtr<PangoLayout>::adopt(pango_cairo_create_layout(cairo.get()));
    pango_context_set_language(pango_layout_get_context(layout.get()),
                               pango_language_from_string("zh-tw"));
    const std::unique_ptr<PangoFontDescription, FontDescriptionDeleter> font(
        pango_font_description_new());
    pango_font_description_set_family(font.get(), family);
    pango_font_description_set_weight(font.get(), weight);
    pango_font_description_set_absolute_size(font.get(), pixels * PANGO_SCALE);
    pango_layout_set_font_description(layout.get(), font.get());
    pango_layout_set_text(layout.get(), character.c_str(), -1);
    // A count above zero means some glyph has no font to draw it. The face is dropped before
    // anything is drawn.
    if (pango_layout_get_unknown_glyphs_count(layout.get()) > 0) {
        return std::nullopt;
    }
    cairo_set_source_rgb(cairo.get(), 0, 0, 0);
    // The layout's top-left corner starts half a size in from the left and a quarter down. At 64
    // pixels that is (32, 16) on the 128 canvas.
    cairo_move_to(cairo.get(), pixels / 2.0, pixels / 4.0);
    pango_cairo_show_layout(cairo.get(), layout.get());
    // Flush before reading the raw pixel memory, so that all drawing has landed in it.
    cairo_surface_flush(surface.get());
    Bitmap picture{side, side,
                   std::vector<std::uint8_t>(static_cast<std::size_t>(side) * side * 3)};
    const unsigned char* data = cairo_image_surface_get_data(surface.get());
    const int stride = cairo_image_surface_get_stride(surface.get());
    // RGB24 keeps each pixel as a native 32-bit word with red in bits 16 to 23, green in 8 to 15
    // and blue in 0 to 7. Rows are found by stride, which may exceed `side` * 4.
    for (int y = 0; y < side; ++y) {
        const auto* row =
            reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
        for (int x = 0; x < side; ++x) {
            const auto i = (static_cast<std::size_t>(y) * side + x) * 3;
            picture.rgb[i] = static_cast<std::uint8_t>(row[x] >> 16);
            picture.rgb[i + 1] = static_cast<std::uint8_t>(row[x] >> 8);
            picture.rgb[i + 2] = static_cast<std::uint8_t>(row[x]);
        }
    }
    return picture;
}

} // namespace

std::vector<Bitmap> renderedGlyphs(const std::string& character, int pixels) {
    std::vector<Bitmap> glyphs;
    for (const char* family : {"Sans", "Serif"}) {
        for (const PangoWeight weight : {PANGO_WEIGHT_NORMAL, PANGO_WEIGHT_BOLD}) {
            if (auto glyph = drawn(character, family, weight, pixels)) {
                glyphs.push_back(std::move(*glyph));
            }
        }
    }
    return glyphs;
}

} // namespace modaro::vision
