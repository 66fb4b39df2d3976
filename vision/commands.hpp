#pragma once

#include "vision/command_line.hpp"
#include "vision/output.hpp"

#include <vector>

namespace modaro::vision {

// One whole run: validate the arguments, dispatch, and give what to print and the status.
RunOutcome run(const std::vector<std::string>& arguments);

} // namespace modaro::vision
