/*
 * Sizes new windows against the visible screen area, and turns a window's saved size and maximised
 * state to and from preference text.
 */
#include "launcher/app/window_geometry.hpp"

#include <algorithm>

namespace modaro::launcher {

WindowGeometry windowGeometry(Size requested, std::optional<Size> visibleArea) {
    Size available = visibleArea.value_or(assumedVisibleArea);
    // Example: a 1440 × 900 request on an unknown screen is capped to 0.94 × 1280 = 1203.2 by 0.94
    // × 800 = 752.
    Size size{std::min(requested.width, largestScreenShare * available.width),
              std::min(requested.height, largestScreenShare * available.height)};
    // The minimum never exceeds the window itself; at 1203.2 × 752 it stays 640 × 460.
    Size minimum{std::min(minimumContentSize.width, size.width),
                 std::min(minimumContentSize.height, size.height)};
    return {size, minimum};
}

} // namespace modaro::launcher

#include <sstream>

namespace modaro::launcher {

std::string formatSavedFrame(const SavedFrame& frame) {
    // Produces "1200 800 maximized", or "1200 800" when not maximised; parseSavedFrame reads
    // exactly this form back.
    return std::to_string(frame.width) + " " + std::to_string(frame.height) +
           (frame.maximized ? " maximized" : "");
}

std::optional<SavedFrame> parseSavedFrame(const std::string& text) {
    std::istringstream in(text);
    SavedFrame frame;
    // Non-numeric, zero or negative sizes are rejected, so "0 600" yields nothing.
    if (!(in >> frame.width >> frame.height) || frame.width < 1 || frame.height < 1) {
        return std::nullopt;
    }
    std::string rest;
    // Only one trailing word is read; any text after "maximized" is not looked at.
    if (in >> rest) {
        if (rest != "maximized") {
            return std::nullopt;
        }
        frame.maximized = true;
    }
    return frame;
}

std::string savedFrameKey(const std::string& autosaveName) {
    return "Window Frame " + autosaveName;
}

std::string workbenchAutosaveName(const std::string& edition) {
    return "Nimbra Modaro Assistant " + edition;
}

} // namespace modaro::launcher
