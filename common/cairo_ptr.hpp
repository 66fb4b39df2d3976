/*
 * Unique-pointer types that free a cairo surface or context, using cairo's destroy calls, when
 * they go out of scope.
 */
#pragma once

#include <cairo.h>
#include <memory>

namespace modaro {

struct CairoSurfaceDeleter {
    void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
using CairoSurfacePtr = std::unique_ptr<cairo_surface_t, CairoSurfaceDeleter>;

struct CairoDeleter {
    void operator()(cairo_t* context) const { cairo_destroy(context); }
};
using CairoPtr = std::unique_ptr<cairo_t, CairoDeleter>;

} // namespace modaro
