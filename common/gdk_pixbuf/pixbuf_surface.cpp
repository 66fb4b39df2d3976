/*
 * Copies an 8-bit GdkPixbuf row by row into a new cairo image surface, multiplying each colour by
 * its alpha.
 */
#include "common/gdk_pixbuf/pixbuf_surface.hpp"

#include <cstddef>
#include <cstdint>

namespace modaro {

CairoSurfacePtr premultipliedSurface(GdkPixbuf* pixbuf, bool alwaysAlpha) {
    const int width = gdk_pixbuf_get_width(pixbuf);
    const int height = gdk_pixbuf_get_height(pixbuf);
    const int channels = gdk_pixbuf_get_n_channels(pixbuf);
    const bool alpha = gdk_pixbuf_get_has_alpha(pixbuf);
    // Rejects anything but 8 bits per sample with enough channels, because the loop below reads
    // one byte per channel and the alpha from the fourth byte.
    if (gdk_pixbuf_get_bits_per_sample(pixbuf) != 8 || channels < (alpha ? 4 : 3)) {
        return nullptr;
    }
    CairoSurfacePtr surface(cairo_image_surface_create(
        alpha || alwaysAlpha ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24, width, height));
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) {
        return nullptr;
    }
    // Cairo needs a flush before its pixel data is written directly, and mark_dirty afterwards;
    // without these, cached drawing could miss the new pixels.
    cairo_surface_flush(surface.get());
    const guchar* source = gdk_pixbuf_read_pixels(pixbuf);
    const int sourceStride = gdk_pixbuf_get_rowstride(pixbuf);
    unsigned char* target = cairo_image_surface_get_data(surface.get());
    const int targetStride = cairo_image_surface_get_stride(surface.get());
    for (int y = 0; y < height; ++y) {
        // Each row starts at its own stride on both sides, because either buffer may pad its rows
        // beyond width times the pixel size.
        const guchar* in = source + static_cast<std::ptrdiff_t>(y) * sourceStride;
        auto* out = reinterpret_cast<std::uint32_t*>(target +
                                                     static_cast<std::ptrdiff_t>(y) * targetStride);
        for (int x = 0; x < width; ++x, in += channels) {
            const std::uint32_t a = alpha ? in[3] : 255;
            const auto premultiplied = [a](std::uint32_t c) {
                // Rounds to the nearest value: c = 200 and a = 128 give (25600 + 127) / 255 = 100.
                // With a = 255, every colour stays as it is.
                return (c * a + 127) / 255;
            };
            out[x] = (a << 24) | (premultiplied(in[0]) << 16) | (premultiplied(in[1]) << 8) |
                     premultiplied(in[2]);
        }
    }
    cairo_surface_mark_dirty(surface.get());
    return surface;
}

} // namespace modaro
