#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace modaro::picker {

// A path list is a JSON array of strings, each a file-system path, in clipboard order.
// None unless the whole text is exactly such an array.
std::optional<std::vector<std::string>> parsePathList(std::string_view text);

// The paths "write" accepts: a non-empty path list whose paths are not empty.
std::optional<std::vector<std::string>> parsePathsToWrite(std::string_view text);

// Compact JSON with every "/" escaped as "\/". None when a path is not valid UTF-8.
std::optional<std::string> encodePathList(const std::vector<std::string>& paths);

} // namespace modaro::picker
