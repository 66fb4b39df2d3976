/*
 * Opens photos through gdk-pixbuf header probes and decodes them into premultiplied cairo
 * surfaces. JPEG completeness is checked both when the pages are made (holdsWholeImage) and again
 * before each decode. decodePhoto feeds the whole file to a loader whose size-prepared handler may
 * request a reduced decode, and for eligible JPEGs hands the file's bytes to cairo as MIME data,
 * passing their ownership to cairo.
 */
#include "print/gdk_pixbuf/print_photo.hpp"

#include "common/gdk_pixbuf/pixbuf_surface.hpp"
#include "common/gobject_ptr.hpp"
#include "print/jpeg_header.hpp"
#include "print/page_layout.hpp"

#include <cstdint>
#include <gdk-pixbuf/gdk-pixbuf.h>

namespace modaro::print {
namespace {

// Shared between decodePhoto and the size-prepared handler; the stored size is recorded even when
// no page is given.
struct SizeRequest {
    std::optional<Size> page;
    Size stored;
};

void onSizePrepared(GdkPixbufLoader* loader, int width, int height, gpointer data) {
    auto* request = static_cast<SizeRequest*>(data);
    request->stored = {static_cast<double>(width), static_cast<double>(height)};
    // Without a page, or with a degenerate size, the photo is decoded at full size.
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
    // Only the header is read here; zero or negative dimensions are rejected as unreadable.
    if (!gdk_pixbuf_get_file_info(path.c_str(), &width, &height) || width <= 0 || height <= 0) {
        return std::nullopt;
    }
    return PrintPhoto{path};
}

std::string PrintPhoto::name() const {
    GCharPtr base(g_path_get_basename(path.c_str()));
    return base.get();
}

namespace {

bool startsAsJpeg(const unsigned char* data, std::size_t size) {
    return size >= 2 && data[0] == 0xFF && data[1] == 0xD8;
}

bool wholeImageData(const unsigned char* data, std::size_t size) {
    // Files not starting with the JPEG start-of-image marker pass; a JPEG must be complete.
    return !startsAsJpeg(data, size) || jpegStreamComplete(data, size);
}

} // namespace

bool PrintPhoto::holdsWholeImage() const {
    // Mapping reads the file without copying it; a file that cannot be mapped counts as not whole.
    GMappedFile* mapped = g_mapped_file_new(path.c_str(), FALSE, nullptr);
    if (!mapped) {
        return false;
    }
    const auto* data = reinterpret_cast<const unsigned char*>(g_mapped_file_get_contents(mapped));
    const bool whole = data && wholeImageData(data, g_mapped_file_get_length(mapped));
    g_mapped_file_unref(mapped);
    return whole;
}

std::optional<DecodedPhoto> decodePhoto(const PrintPhoto& photo, std::optional<Size> page) {
    gchar* contents = nullptr;
    gsize length = 0;
    if (!g_file_get_contents(photo.path.c_str(), &contents, &length, nullptr)) {
        return std::nullopt;
    }
    // bytes owns the contents until they are handed to cairo below.
    GCharPtr bytes(contents);
    // The file may have been cut short since the pages were made.
    if (!wholeImageData(reinterpret_cast<const unsigned char*>(contents), length)) {
        return std::nullopt;
    }
    auto loader = GObjectPtr<GdkPixbufLoader>::adopt(gdk_pixbuf_loader_new());
    SizeRequest request{page, {}};
    // request lives in this stack frame; the handler only runs during the write and close calls
    // below.
    g_signal_connect(loader.get(), "size-prepared", G_CALLBACK(onSizePrepared), &request);
    const bool written =
        gdk_pixbuf_loader_write(loader.get(), reinterpret_cast<guchar*>(contents), length, nullptr);
    // The loader is closed even after a failed write, and both steps must succeed.
    const bool closed = gdk_pixbuf_loader_close(loader.get(), nullptr);
    GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get());
    if (!written || !closed || !pixbuf) {
        return std::nullopt;
    }
    CairoSurfacePtr surface = premultipliedSurface(pixbuf);
    if (!surface) {
        return std::nullopt;
    }
    GdkPixbufFormat* format = gdk_pixbuf_loader_get_format(loader.get());
    GCharPtr formatName(format ? gdk_pixbuf_format_get_name(format) : nullptr);
    const auto* jpeg = reinterpret_cast<const unsigned char*>(contents);
    if (formatName && g_str_equal(formatName.get(), "jpeg") &&
        embedsOriginalJpeg(jpegComponentCount(jpeg, length))) {
        // Ownership moves to cairo, which frees the data with g_free; when attaching fails cairo
        // has not taken it, so it is freed here.
        gchar* data = bytes.release();
        if (cairo_surface_set_mime_data(surface.get(), CAIRO_MIME_TYPE_JPEG,
                                        reinterpret_cast<unsigned char*>(data), length, g_free,
                                        data) != CAIRO_STATUS_SUCCESS) {
            g_free(data);
        }
    }
    // pixels is the size the header reported, not that of the possibly reduced surface.
    return DecodedPhoto{std::move(surface), request.stored};
}

} // namespace modaro::print
