#pragma once

#include <optional>
#include <string>

namespace modaro::picker {

// Shows a modal folder chooser in front of the user's current application, on its
// monitor, and returns the chosen folder's path; none when the user cancels (or no
// display can be opened).
std::optional<std::string> chooseFolder(const std::string& prompt, const std::string& message,
                                        const std::string& initial);

} // namespace modaro::picker
