#pragma once

#include "vision/bitmap.hpp"

#include <string>
#include <vector>

namespace modaro::vision {

// A character drawn black on white with the installed fonts fontconfig picks for
// Traditional Chinese, in the sans and serif faces, regular and bold, `pixels` high (one
// picture per face that holds the character; none without a CJK font).
std::vector<Bitmap> renderedGlyphs(const std::string& character, int pixels = 64);

} // namespace modaro::vision
