#pragma once

#include <cstdint>
#include <optional>

namespace modaro {

// The most pixels one image of a PDF page may have. Renderers decode an image whole, at 4
// bytes a pixel whatever its own depth, before scaling it: a few hundred kilobytes of
// compressed data can ask for gigabytes. 2^26 pixels (256 MiB decoded) holds a 60-megapixel
// camera photo; a 10000 x 10000 pixel image is refused.
inline constexpr std::int64_t kMaxPageImagePixels = std::int64_t{1} << 26;

// Whether a page whose largest image has this many pixels may be rendered. Nothing means
// the page's images could not be read, which the renderer will find out itself.
inline bool pageImagesWithinBudget(std::optional<std::int64_t> largestImagePixels) {
    return !largestImagePixels || *largestImagePixels <= kMaxPageImagePixels;
}

} // namespace modaro
