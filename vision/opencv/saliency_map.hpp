#pragma once

#include "vision/bitmap.hpp"
#include "vision/saliency.hpp"

namespace modaro::vision {

// The spectral residual saliency map of the photo (Hou and Zhang): what is left of the
// grey picture's log spectrum once its smooth trend is taken away, turned back into an
// image. 64 x 64 cells over the whole photo, scaled to 0..1.
SaliencyMap spectralResidual(const Bitmap& photo);

} // namespace modaro::vision
