#pragma once

#include "print/core/geometry.hpp"

#include <cairo.h>
#include <memory>
#include <optional>
#include <string>

namespace modaro::print {

struct CairoSurfaceDeleter {
    void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
using CairoSurfacePtr = std::unique_ptr<cairo_surface_t, CairoSurfaceDeleter>;

// One photo file ready to be decoded. Only its header is read when it is made; the
// pixels are decoded from the file each time the photo is drawn.
struct PrintPhoto {
    std::string path;

    // Nothing when the file is not an image that can be read.
    static std::optional<PrintPhoto> open(const std::string& path);
    // The file name, as messages show it.
    std::string name() const;
};

// A decoded photo as stored in its file (an orientation tag is not applied). JPEG data
// stays attached to the surface, so that a PDF printout embeds the original file rather
// than its pixels.
struct DecodedPhoto {
    CairoSurfacePtr surface;
    Size pixels;
};

std::optional<DecodedPhoto> decodePhoto(const PrintPhoto& photo);

} // namespace modaro::print
