#pragma once

#include "vision/bitmap.hpp"
#include "vision/trimap.hpp"

#include <optional>

namespace modaro::vision {

// OpenCV's GrabCut (colour models of subject and background, graph cut) started from the
// trimap, for a few rounds. Nothing when it cannot run (no sure subject or background).
//
// A greyscale picture (isGreyscale) gives the colour models one dimension only, in which a
// grey subject and its background share most levels: the segmentation then kept barely
// more than the seed, and its graph cut, every pixel's two costs nearly equal, took about
// ten times as long as in colour (a 512 px apple: 18 s against 2 s, nearly all of it in
// OpenCV's max-flow). Its three channels are therefore the grey level, the mean grey of
// the textureWindow around the pixel and that window's standard deviation (times
// textureContrastGain): smooth skin, fruit or card apart from cloth, grass or print.
inline constexpr int textureWindow = 7;
inline constexpr double textureContrastGain = 4.0;
std::optional<Trimap> grabCut(const Bitmap& picture, const Trimap& trimap, int rounds);

} // namespace modaro::vision
