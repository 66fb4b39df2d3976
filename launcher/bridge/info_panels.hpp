#pragma once

#include "common/geometry.hpp"
#include "launcher/app/window_geometry.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace modaro::launcher {

// The About and release-notes panels: their sizes, texts and the release notes file.
// Sizes are in logical pixels.

inline constexpr Size assumedPanelScreen{1024, 720};
inline constexpr Size aboutPanelSize{520, 340};

// A panel's size and minimum, as a window's.
using PanelGeometry = WindowGeometry;

// The release-notes panel on a screen with that visible area (1024 × 720 when none is
// known): at most 480 × 420 and at most 0.8 × 0.75 of the screen; its minimum is
// 300 × 230, or the panel itself where that is smaller.
PanelGeometry releaseNotesPanelGeometry(std::optional<Size> visibleArea);

// "ModaroWorkbench/web/release-notes.txt" in the resources folder; none without one.
std::optional<std::filesystem::path>
releaseNotesFile(const std::optional<std::filesystem::path>& resourcesFolder);
// The file's text as it is, or none when it cannot be read or is not UTF-8 text.
std::optional<std::string> readReleaseNotes(const std::filesystem::path& file);
bool isValidUtf8(std::string_view text);

// The About panel's texts in the interface language it is built in.
struct AboutTexts {
    std::string title;
    std::string heading;
    // "version · build line" and four blanks, then the download link, then the notice.
    std::string versionLine;
    std::string downloadLink;
    std::string notice;
    std::string close;
};
AboutTexts aboutTexts(bool english, const std::string& releaseVersion,
                      const std::string& buildVersion);

struct ReleaseNotesTexts {
    std::string title;
    std::string accessibleLabel;
    std::string close;
};
ReleaseNotesTexts releaseNotesTexts(bool english);

// The panels' style sheet: a panel carries the class "modaro-panel" and "modaro-dark"
// or "modaro-light"; its colours are the title bar's of that look.
std::string panelStyleSheet();

} // namespace modaro::launcher
