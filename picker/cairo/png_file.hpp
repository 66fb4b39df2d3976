#pragma once

#include <cairo.h>
#include <memory>
#include <string>

namespace modaro::picker {

struct CairoSurfaceDeleter {
    void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
using CairoSurfacePtr = std::unique_ptr<cairo_surface_t, CairoSurfaceDeleter>;

struct CairoDeleter {
    void operator()(cairo_t* cr) const { cairo_destroy(cr); }
};
using CairoPtr = std::unique_ptr<cairo_t, CairoDeleter>;

// Encodes the ARGB32 surface as an RGBA PNG and puts it at path through a temporary file and a
// rename, so an existing file is replaced whole and a failure leaves nothing half-written.
bool writePngWhole(cairo_surface_t* surface, const std::string& path);

} // namespace modaro::picker
