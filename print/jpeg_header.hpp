#pragma once

#include <cstddef>
#include <optional>

namespace modaro::print {

// The number of colour components a JPEG stores, from its frame header: 1 for grey, 3 for
// YCbCr or RGB, 4 for CMYK or YCCK. Nothing when the data is not a JPEG or ends before
// its frame header.
std::optional<int> jpegComponentCount(const unsigned char* data, std::size_t size);

// Whether JPEG data holds its whole stream: every segment and every scan present, up to the
// end-of-image marker. A file cut short (a copy broken off, a card pulled out) fails; the
// decoders fill the missing rows with grey and call that success. Data after the end
// marker (camera trailers) does not matter.
bool jpegStreamComplete(const unsigned char* data, std::size_t size);

// Whether a PDF printout may embed the photo's original JPEG data instead of its decoded
// pixels. Only grey and RGB JPEGs: a CMYK JPEG as photo editors write it stores inverted
// values, which PDF shows correctly only with a decode array that cairo does not write,
// so it would print in wrong colours (red as near-black blue).
bool embedsOriginalJpeg(std::optional<int> componentCount);

} // namespace modaro::print
