#pragma once

#include "common/geometry.hpp"

#include <optional>
#include <string>

namespace modaro::launcher {

// Window sizes are in logical pixels (GTK's units).

inline constexpr Size assumedVisibleArea{1280, 800};
inline constexpr double largestScreenShare = 0.94;
inline constexpr Size minimumContentSize{640, 460};
inline constexpr Size workbenchWindowRequest{1440, 900};
inline constexpr Size previewWindowRequest{1080, 860};
inline constexpr Size startupWindowSize{380, 120};

struct WindowGeometry {
    Size size;
    Size minimum;
    bool operator==(const WindowGeometry&) const = default;
};

// A new window's size: the request, capped at 0.94 of the visible area (1280 × 800
// when no screen is known); its minimum is 640 × 460 or the window itself if smaller.
WindowGeometry windowGeometry(Size requested, std::optional<Size> visibleArea);

} // namespace modaro::launcher

namespace modaro::launcher {

// What the launcher remembers of a window under its autosave name: its size and
// whether it was maximised (windows cannot be placed on every desktop, so no position).
struct SavedFrame {
    int width = 0;
    int height = 0;
    bool maximized = false;
    bool operator==(const SavedFrame&) const = default;
};

std::string formatSavedFrame(const SavedFrame& frame);
// Nothing for text that is not a saved frame or has a size below 1 × 1.
std::optional<SavedFrame> parseSavedFrame(const std::string& text);
// The preference key of a window's saved frame.
std::string savedFrameKey(const std::string& autosaveName);
// "Nimbra Modaro Assistant standard" for the standard edition.
std::string workbenchAutosaveName(const std::string& edition);

} // namespace modaro::launcher
