#include "picker/cairo/png_file.hpp"

#include <glib.h>

namespace modaro::picker {

namespace {

cairo_status_t appendToString(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

} // namespace

bool writePngWhole(cairo_surface_t* surface, const std::string& path) {
    std::string png;
    if (cairo_surface_write_to_png_stream(surface, appendToString, &png) != CAIRO_STATUS_SUCCESS) {
        return false;
    }
    GError* error = nullptr;
    const bool written =
        g_file_set_contents(path.c_str(), png.data(), gssize(png.size()), &error) != FALSE;
    if (error) {
        g_error_free(error);
    }
    return written;
}

} // namespace modaro::picker
