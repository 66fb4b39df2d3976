#pragma once

#include "vision/bitmap.hpp"
#include "vision/photo_vision_error.hpp"

#include <cstdint>
#include <filesystem>
#include <variant>

namespace modaro::vision {

// Photos whose header promises more pixels than this are refused before decoding: a
// small file can claim billions of pixels (a decompression bomb). 250 megapixels is well
// above the largest camera sensors.
inline constexpr std::uint64_t maximumPixelCount = 250'000'000;

// Decodes the first image of a photo file upright (its stored orientation applied),
// shrunk so that the longer side is at most `size` pixels; smaller photos keep their
// size. Any failure is "无法读取图像".
std::variant<Bitmap, PhotoVisionError> image(const std::filesystem::path& path, int size);

} // namespace modaro::vision
