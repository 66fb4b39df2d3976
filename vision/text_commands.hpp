#pragma once

#include "vision/command_line.hpp"
#include "vision/output.hpp"

namespace modaro::vision {

// "roster-text": every line of the photo read at 4200 pixels.
RunOutcome rosterTextCommand(const Command& command);

// "archive-card-text": the lines of up to four named regions of the photo at 4200 pixels.
RunOutcome archiveCardTextCommand(const Command& command);

} // namespace modaro::vision
