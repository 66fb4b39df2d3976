/*
 * Writes a cairo ARGB32 image surface out as a PNG file. writePngWhole flushes and checks the
 * surface, encodePng builds the complete PNG in a std::string through libpng with a write
 * callback, turning each premultiplied row into straight RGBA, and only after encoding succeeds is
 * the string handed to g_file_set_contents. Any libpng error unwinds by longjmp back into
 * encodePng, which frees its structs and reports false.
 */
#include "picker/cairo/png_file.hpp"

#include <cstdint>
#include <glib.h>
#include <png.h>
#include <vector>
#include <zlib.h>

namespace modaro::picker {

namespace {

// libpng write callback: the io pointer is the std::string given to png_set_write_fn, so every
// chunk libpng emits is appended to it.
void appendToString(png_structp png, png_bytep data, png_size_t length) {
    static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<char*>(data), length);
}

// Nothing to flush, since output stays in memory until encoding ends.
void flushNothing(png_structp) {}

// One row of cairo's native-endian premultiplied ARGB as PNG's straight RGBA bytes.
void straightRgbaRow(const std::uint32_t* in, int width, png_byte* out) {
    // Each pixel is read as a 32-bit word with alpha in the top byte, then red, green and blue, so
    // byte order in memory does not matter.
    for (int x = 0; x < width; ++x, out += 4) {
        const std::uint32_t pixel = in[x];
        const std::uint32_t alpha = pixel >> 24;
        const std::uint32_t channels[3] = {(pixel >> 16) & 0xffu, (pixel >> 8) & 0xffu,
                                           pixel & 0xffu};
        for (int c = 0; c < 3; ++c) {
            // Undoes premultiplication with rounding: alpha 128 and stored red 64 give
            // (64*255+64)/128 = 128; a fully transparent pixel gets zero colour because none
            // survives premultiplication.
            out[c] = alpha == 0 ? 0 : png_byte((channels[c] * 255 + alpha / 2) / alpha);
        }
        out[3] = png_byte(alpha);
    }
}

// Encodes with a light filter and fast compression: logos are large flat areas, where the
// default adaptive filtering and level 6 cost most of the run and save little.
bool encodePng(cairo_surface_t* surface, std::string& encoded) {
    // With no custom error functions, libpng reports errors by jumping to png_jmpbuf, handled at
    // the setjmp below.
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) {
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    const int width = cairo_image_surface_get_width(surface);
    const int height = cairo_image_surface_get_height(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    // Allocated before setjmp, so a longjmp skips no constructor and the vector is still destroyed
    // normally on either return.
    std::vector<png_byte> row(std::size_t(width) * 4);
    // libpng reports errors by longjmp; nothing with a destructor is created below it.
    if (setjmp(png_jmpbuf(png))) {
        // The partial bytes already in encoded are dropped by the caller, which discards the
        // string on false.
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &encoded, appendToString, flushNothing);
    // Eight bits per channel with alpha, matching the width*4 bytes straightRgbaRow writes per
    // row.
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB_ALPHA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_sRGB(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    png_set_compression_level(png, 2);
    // Z_RLE looks only for runs of repeated bytes, which suits the long flat runs the Sub filter
    // leaves.
    png_set_compression_strategy(png, Z_RLE);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) {
        // Rows start stride bytes apart, which can exceed width*4, so each row's start comes from
        // the stride.
        straightRgbaRow(reinterpret_cast<const std::uint32_t*>(data + std::size_t(y) * stride),
                        width, row.data());
        png_write_row(png, row.data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

} // namespace

bool writePngWhole(cairo_surface_t* surface, const std::string& path) {
    // Flushing first makes any pending drawing visible in the surface's data before it is read.
    cairo_surface_flush(surface);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS ||
        cairo_image_surface_get_format(surface) != CAIRO_FORMAT_ARGB32) {
        return false;
    }
    std::string png;
    if (!encodePng(surface, png)) {
        return false;
    }
    GError* error = nullptr;
    const bool written =
        g_file_set_contents(path.c_str(), png.data(), gssize(png.size()), &error) != FALSE;
    // The error detail is not reported; the caller learns only whether the write succeeded.
    if (error) {
        g_error_free(error);
    }
    return written;
}

} // namespace modaro::picker
