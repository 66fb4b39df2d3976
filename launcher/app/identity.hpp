#pragma once

#include <string>

namespace modaro::launcher {

// Picks the text of the interface language: the English one when english is set.
inline std::string localized(bool english, const std::string& chinese,
                             const std::string& englishText) {
    return english ? englishText : chinese;
}

// The product name and release version in the interface language ("衣境 2.4.0" or
// "Modaro 2.4.0"); with no release version the name is followed by a lone space.
std::string title(bool english, const std::string& releaseVersion);

// "正在启动 衣境 2.4.0…": Chinese in both languages, only the title follows the language.
std::string startupLabel(const std::string& title);

} // namespace modaro::launcher
