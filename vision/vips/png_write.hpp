#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace modaro::vision {

// zlib level: the cut-outs are large (up to 4200 x 2800 RGBA) and level 3 writes them
// several times faster than the default for a slightly larger file.
inline constexpr int pngCompression = 3;

// An RGBA picture (8 bits per channel, sRGB) as the bytes of a PNG file with the sRGB
// profile embedded, or the failure's description. The bytes are written by the caller, so
// a write failure is told by its own error (a full disk as a full disk), not by libvips'.
std::variant<std::vector<std::uint8_t>, std::string>
encodePng(const std::vector<std::uint8_t>& rgba, int width, int height);

} // namespace modaro::vision
