/*
 * Builds the window title from the localized product name plus the release version, and the
 * Chinese start-up label around that title.
 */
#include "launcher/app/identity.hpp"

namespace modaro::launcher {

std::string title(bool english, const std::string& releaseVersion) {
    return localized(english, "衣境 ", "Modaro ") + releaseVersion;
}

std::string startupLabel(const std::string& title) {
    return "正在启动 " + title + "…";
}

} // namespace modaro::launcher
