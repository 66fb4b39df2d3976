#pragma once

#include <string>
#include <vector>

namespace modaro::launcher {

// The file name extensions the photos picker offers: ordinary images on the first
// line, camera raw images on the second.
const std::string& photoExtensionText();
// Those words in their order, split at any white space.
std::vector<std::string> photoExtensions();
// The camera raw extensions alone (the second line).
std::vector<std::string> cameraRawExtensions();

} // namespace modaro::launcher
