#pragma once

#include "common/cairo_ptr.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>

namespace modaro {

// Copies decoded pixels into a cairo image (premultiplied native-endian ARGB) without
// GDK, which would need a display. A pixbuf without alpha becomes an opaque RGB24 image
// unless `alwaysAlpha` asks for ARGB32 (for pixels that are edited afterwards). Gives
// null for pixels that are not 8-bit RGB(A) or when cairo cannot allocate the image.
CairoSurfacePtr premultipliedSurface(GdkPixbuf* pixbuf, bool alwaysAlpha = false);

} // namespace modaro
