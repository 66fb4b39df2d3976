#pragma once

#include "vision/bitmap.hpp"
#include "vision/trimap.hpp"

#include <optional>

namespace modaro::vision {

// OpenCV's GrabCut (colour models of subject and background, graph cut) started from the
// trimap, for a few rounds. Nothing when it cannot run (no sure subject or background).
std::optional<Trimap> grabCut(const Bitmap& picture, const Trimap& trimap, int rounds);

} // namespace modaro::vision
