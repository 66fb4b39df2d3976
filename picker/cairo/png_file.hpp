#pragma once

#include "common/cairo_ptr.hpp"

#include <string>

namespace modaro::picker {

// Encodes the ARGB32 surface as an RGBA PNG and puts it at path through a temporary file and a
// rename, so an existing file is replaced whole and a failure leaves nothing half-written.
bool writePngWhole(cairo_surface_t* surface, const std::string& path);

} // namespace modaro::picker
