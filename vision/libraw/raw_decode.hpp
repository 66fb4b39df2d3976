#pragma once

#include "vision/bitmap.hpp"
#include "vision/photo_vision_error.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <variant>

namespace modaro::vision {

// Decodes a camera raw file from its sensor data (never from a preview embedded in it),
// upright, as 8-bit sRGB. When the photo's longer side is at least twice `size`, the
// sensor data is binned 2 x 2 instead of interpolated: the same data, a quarter of the work.
// Nothing when LibRaw does not take the file for camera raw; "无法读取图像" when it does
// but cannot decode it or it has more than `maximumPixels` pixels.
std::optional<std::variant<Bitmap, PhotoVisionError>>
decodeCameraRaw(const std::filesystem::path& path, int size, std::uint64_t maximumPixels);

} // namespace modaro::vision
