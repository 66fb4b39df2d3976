#pragma once

#include <string>

namespace modaro::launcher {

struct Rgba {
    double red = 0, green = 0, blue = 0, alpha = 1;
    bool operator==(const Rgba&) const = default;
};

// The workbench title bar's colours in one appearance. The background is also the
// window's background, so nothing lighter shows around the page while it loads.
struct TitlebarColors {
    Rgba background;
    Rgba title;
    Rgba stripEdge;  // the bottom strip at the bar's lower edge
    Rgba stripInner; // the strip's upper end
    bool operator==(const TitlebarColors&) const = default;
};

inline constexpr double titleInset = 82;       // the title keeps this clear of both ends
inline constexpr double bottomStripHeight = 3; // the shadow strip along the bar's bottom

TitlebarColors titlebarColors(bool dark);

// The style sheet for windows with our title bar; a window carries the class
// "modaro-dark" or "modaro-light" and its header bar the class "workbench-titlebar".
std::string workbenchStyleSheet();

// "rgba(38.25,40.8,48.45,1)": CSS text for a colour.
std::string cssColor(const Rgba& color);

} // namespace modaro::launcher
