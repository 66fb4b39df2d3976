#pragma once

#include "vision/command_line.hpp"
#include "vision/output.hpp"

namespace modaro::vision {

// "detail": a quick look at a detail shot (footwear, a hand) at 900 pixels: the faces in
// the detector's order, then the accessory and footwear evidence.
RunOutcome detailCommand(const Command& command);

} // namespace modaro::vision
