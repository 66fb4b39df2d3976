#pragma once

#include "vision/photo_vision_error.hpp"

#include <string>
#include <variant>
#include <vector>

namespace modaro::vision {

// The command words, in the order in which the first argument is compared with them.
enum class CommandWord { analyze, pose, archiveCardText, rosterText, detail, faces, mask };

struct Command {
    CommandWord word;
    std::string photoPath;
    std::string regions;     // "archive-card-text" only
    std::string outputPath;  // "mask" only
    bool personMode = false; // "mask" only
};

// Validates `arguments` (element 0 is the program path) in the fixed order and picks the
// command, or names the first argument error.
std::variant<Command, PhotoVisionError> parseCommandLine(const std::vector<std::string>& arguments);

} // namespace modaro::vision
