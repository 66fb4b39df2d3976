/*
 * Maps each Theme to and from its stored raw word, and picks the start-up theme, the interface
 * language and whether the title bar is dark; stored text that is absent or unknown falls back to
 * dark.
 */
#include "launcher/app/theme.hpp"

namespace modaro::launcher {

std::string_view rawValue(Theme theme) {
    switch (theme) {
    case Theme::dark:
        return "dark";
    case Theme::light:
        return "light";
    case Theme::system:
        return "system";
    }
    // Reached only for a value outside the three enumerators, which is treated like dark.
    return "dark";
}

std::optional<Theme> themeFromRawValue(std::string_view raw) {
    for (Theme theme : allThemes) {
        if (rawValue(theme) == raw) {
            return theme;
        }
    }
    return std::nullopt;
}

Theme initialTheme(const std::optional<std::string>& stored) {
    // An absent preference becomes "", which matches no raw value, so it too yields dark.
    return themeFromRawValue(stored.value_or("")).value_or(Theme::dark);
}

bool initialEnglish(const std::optional<std::string>& stored) {
    // Comparing the optional with "en" gives false when nothing is stored.
    return stored == "en";
}

bool darkTitlebar(Theme theme, bool systemIsDark) {
    switch (theme) {
    case Theme::system:
        return systemIsDark;
    case Theme::dark:
        return true;
    case Theme::light:
        return false;
    }
    return true;
}

} // namespace modaro::launcher
