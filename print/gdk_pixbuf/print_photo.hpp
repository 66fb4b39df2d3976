#pragma once

#include "common/cairo_ptr.hpp"
#include "print/geometry.hpp"

#include <cairo.h>
#include <memory>
#include <optional>
#include <string>

namespace modaro::print {

// One photo file ready to be decoded. Only its header is read when it is made; the
// pixels are decoded from the file each time the photo is drawn.
struct PrintPhoto {
    std::string path;

    // Nothing when the file is not an image that can be read.
    static std::optional<PrintPhoto> open(const std::string& path);
    // The file name, as messages show it.
    std::string name() const;
    // Whether the file holds its whole image: a JPEG must reach its end-of-image marker.
    // Reads the file once; other formats are left to their decoders.
    bool holdsWholeImage() const;
};

// A decoded photo as stored in its file (an orientation tag is not applied). The data of
// a grey or RGB JPEG stays attached to the surface, so that a PDF printout embeds the
// original file rather than its pixels; CMYK JPEGs go as their decoded pixels.
struct DecodedPhoto {
    CairoSurfacePtr surface; // possibly fewer pixels than stored, see decodePhoto
    Size pixels;             // the size stored in the file
};

// Pixels per inch a decoded photo keeps at least, for its printed size.
inline constexpr double kPhotoPixelsPerInch = 300;

// Decodes the whole file. With the page it is fitted to, a photo far larger than the print
// needs is decoded at a power-of-two fraction (the decoder skips the work), never below
// kPhotoPixelsPerInch; the JPEG data attached keeps full quality for PDF output.
std::optional<DecodedPhoto> decodePhoto(const PrintPhoto& photo,
                                        std::optional<Size> page = std::nullopt);

} // namespace modaro::print
