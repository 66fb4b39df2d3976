#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace modaro::vision {

// zlib level: the cut-outs are large (up to 4200 x 2800 RGBA) and level 3 writes them
// several times faster than the default for a slightly larger file.
inline constexpr int pngCompression = 3;

// Writes an RGBA picture (8 bits per channel, sRGB, with the sRGB profile embedded) as a
// PNG file at `output`. The PNG goes to a temporary file in the output's folder that
// replaces `output` only once it is complete, so a failure (missing folder, no permission,
// full disk) never leaves a partial file. Returns the failure's description, or nothing.
std::optional<std::string> writePng(const std::filesystem::path& output,
                                    const std::vector<std::uint8_t>& rgba, int width, int height);

} // namespace modaro::vision
