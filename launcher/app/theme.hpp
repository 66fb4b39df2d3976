#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace modaro::launcher {

// The workbench page's appearance preference. The raw values are stored in the
// preferences and exchanged with the page, so they never change.
enum class Theme { dark, light, system };

inline constexpr std::array<Theme, 3> allThemes{Theme::dark, Theme::light, Theme::system};

std::string_view rawValue(Theme theme);
std::optional<Theme> themeFromRawValue(std::string_view raw);

// The theme a start begins with: the stored preference when it is one of the raw
// values, otherwise dark (a first start is dark, not system).
Theme initialTheme(const std::optional<std::string>& stored);
// English only for exactly "en"; "EN" or "en-GB" keep the Chinese interface.
bool initialEnglish(const std::optional<std::string>& stored);
// Whether native chrome is drawn dark for this theme.
bool darkTitlebar(Theme theme, bool systemIsDark);

} // namespace modaro::launcher
