#pragma once

#include "launcher/app/window_geometry.hpp"

#include <gtk/gtk.h>
#include <optional>
#include <string>
#include <webkit/webkit.h>

namespace modaro::launcher {

// The visible area of the screen new windows open on: the work area on X11, the
// monitor on Wayland, none when no monitor is known.
std::optional<Size> visibleScreenArea();

// A web view with its own content manager, so a message tells which view sent it.
WebKitWebView* makeWebView(WebKitUserContentManager* contentManager);

// A document window around the web view, sized to the screen, with our title bar.
GtkWindow* makeWindow(GtkApplication* application, GtkWidget* webView, const std::string& title,
                      Size requested, bool dark);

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

// Installs the windows' style sheet on the default display, once per process.
void installWorkbenchStyle();

} // namespace modaro::launcher
