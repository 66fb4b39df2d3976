/*
 * Builds the CSS for the workbench title bar. titlebarColors supplies each appearance's four
 * colours, cssColor turns each colour into rgba text, and rulesFor writes one block of rules
 * scoped to a window class. workbenchStyleSheet joins the dark and light blocks, so a single sheet
 * serves both and a window switches appearance by switching its class.
 */
#include "launcher/app/titlebar_style.hpp"

#include <cstdio>

namespace modaro::launcher {

TitlebarColors titlebarColors(bool dark) {
    if (dark) {
        return {{0.15, 0.16, 0.19, 1}, {0.92, 0.92, 0.92, 1}, {0, 0, 0, 0.42}, {0, 0, 0, 0}};
    }
    return {{0.96, 0.97, 0.98, 1}, {0.25, 0.25, 0.25, 1}, {0, 0, 0, 0.19}, {0, 0, 0, 0}};
}

std::string cssColor(const Rgba& color) {
    char text[96];
    // Colour channels are scaled to 0–255 while alpha stays 0–1, as CSS rgba expects; %g drops
    // trailing zeros, so the dark background 0.15, 0.16, 0.19 prints as rgba(38.25,40.8,48.45,1).
    std::snprintf(text, sizeof text, "rgba(%g,%g,%g,%g)", color.red * 255, color.green * 255,
                  color.blue * 255, color.alpha);
    return text;
}

namespace {

std::string rulesFor(const char* windowClass, const TitlebarColors& colors) {
    std::string w = std::string("window.") + windowClass;
    // The gradient runs from stripEdge at the bar's bottom to stripInner 3px up; bottomStripHeight
    // is cast to int so the length reads "3px" rather than a long decimal.
    std::string strip = "linear-gradient(to top, " + cssColor(colors.stripEdge) + " 0px, " +
                        cssColor(colors.stripInner) + " " +
                        std::to_string(static_cast<int>(bottomStripHeight)) + "px)";
    // The window and its start-up label take the bar's background and title colours. The header
    // bar itself gets the same colours plus the strip as its background image, with its shadow and
    // border removed so only the strip marks its lower edge.
    return w + ", " + w + " > .startup-label { background-color: " + cssColor(colors.background) +
           "; color: " + cssColor(colors.title) + "; }\n" + w +
           " headerbar.workbench-titlebar { background-color: " + cssColor(colors.background) +
           "; color: " + cssColor(colors.title) + "; background-image: " + strip +
           "; box-shadow: none; border: none; }\n" + w +
           " headerbar.workbench-titlebar .workbench-title { color: " + cssColor(colors.title) +
           "; font-weight: 600; }\n" +
           // The window's own buttons draw their symbolic icons in this colour: the
           // theme's own would vanish into a bar of our colour.
           w + " headerbar.workbench-titlebar windowcontrols button { color: " +
           cssColor(colors.title) + "; }\n";
}

} // namespace

std::string workbenchStyleSheet() {
    return rulesFor("modaro-dark", titlebarColors(true)) +
           rulesFor("modaro-light", titlebarColors(false));
}

} // namespace modaro::launcher
