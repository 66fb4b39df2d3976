#pragma once

#include "common/preferences.hpp"
#include "launcher/app/window_geometry.hpp"

#include <gtk/gtk.h>
#include <optional>
#include <string>

namespace modaro::launcher {

// The visible area of the screen new windows open on: the work area on X11, the
// monitor on Wayland, none when no monitor is known.
std::optional<Size> visibleScreenArea();

// A document window around the web view, sized to the screen, with our title bar.
GtkWindow* makeWindow(GtkApplication* application, GtkWidget* webView, const std::string& title,
                      Size requested, bool dark);

// Gives the window the size (and maximised state) last saved under the autosave
// name, and saves them there again when the window goes away.
void autosaveFrame(GtkWindow* window, Preferences& preferences, const std::string& autosaveName);
// Saves the size now, for a window set up by autosaveFrame: quitting ends the
// application without taking its windows down first.
void saveFrame(GtkWindow* window);

} // namespace modaro::launcher
