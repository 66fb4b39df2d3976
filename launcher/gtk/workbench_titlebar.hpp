#pragma once

#include <gtk/gtk.h>

namespace modaro::launcher {

// Replaces the window's title bar by a header bar whose centred, ellipsizing title
// and colours follow the appearance. Double-click to maximise and drag to move
// come with GtkHeaderBar.
void installWorkbenchTitlebar(GtkWindow* window, bool dark);

namespace WorkbenchTitlebar {
// Recolours the window and its bar for the appearance; the bar's background is
// the window's background.
void apply(GtkWindow* window, bool dark);
// Shows the window's current title in the bar.
void refreshTitle(GtkWindow* window);
} // namespace WorkbenchTitlebar

// The theme's dark or light variant for everything the theme draws in this process:
// the menu bar and its popovers, dialogs and choosers follow the look the user
// chose, not the desktop's.
void applyThemeVariant(bool dark);

// Installs the windows' style sheet on the default display, once per process.
void installWorkbenchStyle();

} // namespace modaro::launcher
