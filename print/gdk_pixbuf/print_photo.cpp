#include "print/gdk_pixbuf/print_photo.hpp"

#include "common/gobject_ptr.hpp"
#include "print/jpeg_header.hpp"
#include "print/page_layout.hpp"

#include <cstdint>
#include <gdk-pixbuf/gdk-pixbuf.h>

namespace modaro::print {
namespace {

// Copies decoded pixels into a cairo image (premultiplied native-endian ARGB), without
// GDK, which would need a display.
CairoSurfacePtr surfaceOf(GdkPixbuf* pixbuf) {
    const int width = gdk_pixbuf_get_width(pixbuf);
    const int height = gdk_pixbuf_get_height(pixbuf);
    const int channels = gdk_pixbuf_get_n_channels(pixbuf);
    const bool alpha = gdk_pixbuf_get_has_alpha(pixbuf);
    if (gdk_pixbuf_get_bits_per_sample(pixbuf) != 8 || channels < (alpha ? 4 : 3)) {
        return nullptr;
    }
    CairoSurfacePtr surface(cairo_image_surface_create(
        alpha ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24, width, height));
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) {
        return nullptr;
    }
    const guchar* source = gdk_pixbuf_read_pixels(pixbuf);
    const int sourceStride = gdk_pixbuf_get_rowstride(pixbuf);
    unsigned char* target = cairo_image_surface_get_data(surface.get());
    const int targetStride = cairo_image_surface_get_stride(surface.get());
    for (int y = 0; y < height; ++y) {
        const guchar* in = source + static_cast<std::ptrdiff_t>(y) * sourceStride;
        auto* out = reinterpret_cast<std::uint32_t*>(target +
                                                     static_cast<std::ptrdiff_t>(y) * targetStride);
        if (!alpha) {
            for (int x = 0; x < width; ++x, in += channels) {
                out[x] = 0xff000000u | (std::uint32_t{in[0]} << 16) | (std::uint32_t{in[1]} << 8) |
                         std::uint32_t{in[2]};
            }
            continue;
        }
        for (int x = 0; x < width; ++x, in += channels) {
            const std::uint32_t a = in[3];
            const auto premultiplied = [a](std::uint32_t c) {
                return (c * a + 127) / 255;
            };
            out[x] = (a << 24) | (premultiplied(in[0]) << 16) | (premultiplied(in[1]) << 8) |
                     premultiplied(in[2]);
        }
    }
    cairo_surface_mark_dirty(surface.get());
    return surface;
}

struct SizeRequest {
    std::optional<Size> page;
    Size stored;
};

void onSizePrepared(GdkPixbufLoader* loader, int width, int height, gpointer data) {
    auto* request = static_cast<SizeRequest*>(data);
    request->stored = {static_cast<double>(width), static_cast<double>(height)};
    if (!request->page || width <= 0 || height <= 0) {
        return;
    }
    const int reduction =
        photoDecodeReduction(request->stored, *request->page, kPhotoPixelsPerInch);
    if (reduction > 1) {
        // Rounded up, as the JPEG decoder rounds its reduced size, so nothing is rescaled.
        gdk_pixbuf_loader_set_size(loader, (width + reduction - 1) / reduction,
                                   (height + reduction - 1) / reduction);
    }
}

} // namespace

std::optional<PrintPhoto> PrintPhoto::open(const std::string& path) {
    int width = 0;
    int height = 0;
    if (!gdk_pixbuf_get_file_info(path.c_str(), &width, &height) || width <= 0 || height <= 0) {
        return std::nullopt;
    }
    return PrintPhoto{path};
}

std::string PrintPhoto::name() const {
    GCharPtr base(g_path_get_basename(path.c_str()));
    return base.get();
}

std::optional<DecodedPhoto> decodePhoto(const PrintPhoto& photo, std::optional<Size> page) {
    gchar* contents = nullptr;
    gsize length = 0;
    if (!g_file_get_contents(photo.path.c_str(), &contents, &length, nullptr)) {
        return std::nullopt;
    }
    GCharPtr bytes(contents);
    auto loader = GObjectPtr<GdkPixbufLoader>::adopt(gdk_pixbuf_loader_new());
    SizeRequest request{page, {}};
    g_signal_connect(loader.get(), "size-prepared", G_CALLBACK(onSizePrepared), &request);
    const bool written =
        gdk_pixbuf_loader_write(loader.get(), reinterpret_cast<guchar*>(contents), length, nullptr);
    const bool closed = gdk_pixbuf_loader_close(loader.get(), nullptr);
    GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get());
    if (!written || !closed || !pixbuf) {
        return std::nullopt;
    }
    CairoSurfacePtr surface = surfaceOf(pixbuf);
    if (!surface) {
        return std::nullopt;
    }
    GdkPixbufFormat* format = gdk_pixbuf_loader_get_format(loader.get());
    GCharPtr formatName(format ? gdk_pixbuf_format_get_name(format) : nullptr);
    const auto* jpeg = reinterpret_cast<const unsigned char*>(contents);
    if (formatName && g_str_equal(formatName.get(), "jpeg") &&
        embedsOriginalJpeg(jpegComponentCount(jpeg, length))) {
        gchar* data = bytes.release();
        if (cairo_surface_set_mime_data(surface.get(), CAIRO_MIME_TYPE_JPEG,
                                        reinterpret_cast<unsigned char*>(data), length, g_free,
                                        data) != CAIRO_STATUS_SUCCESS) {
            g_free(data);
        }
    }
    return DecodedPhoto{std::move(surface), request.stored};
}

} // namespace modaro::print
