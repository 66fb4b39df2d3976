#pragma once

#include "picker/chooser_placement.hpp"

#include <X11/Xlib.h>
#include <optional>

namespace modaro::picker {

// Reads the user's front window and the monitors from the window manager's EWMH
// properties and XRandR.
struct X11Desktop {
    std::optional<Rect> frontWindowFrame;
    MonitorLayout layout;
};

X11Desktop readX11Desktop(Display* display);

// Moves and sizes a mapped top-level window, keeps it above other windows and asks the
// window manager to raise and focus it.
void placeAndRaise(Display* display, Window window, const std::optional<Rect>& frame);

} // namespace modaro::picker
