/*
 * Checks photo files by their header and decodes them into Cairo surfaces for drawing. open reads
 * only the image's dimensions. decodePhoto reads the whole file into memory, feeds it to a pixbuf
 * loader and converts the pixbuf into a surface. When the loader recognised JPEG, it also attaches
 * the file's bytes to the surface as JPEG data, handing that buffer over to Cairo.
 */
#include "print/photo/print_photo.hpp"

#include "common/gobject_ptr.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gdk/gdk.h>

namespace modaro::print {

std::optional<PrintPhoto> PrintPhoto::open(const std::string& path) {
    int width = 0;
    int height = 0;
    // An image reporting a zero or negative size counts as unreadable.
    if (!gdk_pixbuf_get_file_info(path.c_str(), &width, &height) || width <= 0 || height <= 0) {
        return std::nullopt;
    }
    return PrintPhoto{path};
}

std::string PrintPhoto::name() const {
    GCharPtr base(g_path_get_basename(path.c_str()));
    return base.get();
}

std::optional<DecodedPhoto> decodePhoto(const PrintPhoto& photo) {
    gchar* contents = nullptr;
    gsize length = 0;
    if (!g_file_get_contents(photo.path.c_str(), &contents, &length, nullptr)) {
        return std::nullopt;
    }
    // This owner frees the file buffer on every return unless the JPEG branch releases it.
    GCharPtr bytes(contents);
    auto loader = GObjectPtr<GdkPixbufLoader>::adopt(gdk_pixbuf_loader_new());
    const bool written =
        gdk_pixbuf_loader_write(loader.get(), reinterpret_cast<guchar*>(contents), length, nullptr);
    // The loader is closed even after a failed write, and both results are checked.
    const bool closed = gdk_pixbuf_loader_close(loader.get(), nullptr);
    GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get());
    if (!written || !closed || !pixbuf) {
        return std::nullopt;
    }
    // A scale of 1 and no window give a surface with one pixel per pixbuf pixel.
    CairoSurfacePtr surface(gdk_cairo_surface_create_from_pixbuf(pixbuf, 1, nullptr));
    if (!surface || cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) {
        return std::nullopt;
    }
    GdkPixbufFormat* format = gdk_pixbuf_loader_get_format(loader.get());
    GCharPtr formatName(format ? gdk_pixbuf_format_get_name(format) : nullptr);
    if (formatName && g_str_equal(formatName.get(), "jpeg")) {
        // Releasing the buffer stops its owner from freeing it; Cairo is given g_free so it can
        // release the buffer along with the surface.
        gchar* data = bytes.release();
        if (cairo_surface_set_mime_data(surface.get(), CAIRO_MIME_TYPE_JPEG,
                                        reinterpret_cast<unsigned char*>(data), length, g_free,
                                        data) != CAIRO_STATUS_SUCCESS) {
            g_free(data);
        }
    }
    return DecodedPhoto{std::move(surface),
                        {static_cast<double>(gdk_pixbuf_get_width(pixbuf)),
                         static_cast<double>(gdk_pixbuf_get_height(pixbuf))}};
}

} // namespace modaro::print
