#pragma once

#include "vision/command_line.hpp"
#include "vision/output.hpp"

namespace modaro::vision {

// "mask": the photo's subject cut out of its background, written as an RGBA PNG.
RunOutcome maskCommand(const Command& command);

} // namespace modaro::vision
