#pragma once

#include "common/geometry.hpp"

#include <cstdint>
#include <optional>
#include <vector>

namespace modaro::picker {

// Desktop coordinates: origin at the top-left of the whole screen, y growing downwards.
using Point = modaro::PixelPoint;
using Rect = modaro::PixelRect;
using Size = modaro::PixelSize;

struct Monitor {
    Rect frame;
    bool primary = false;
};

// The desktop's monitors in the order the display reports them, and the work area (the
// desktop minus panels and docks) when the window manager publishes one.
struct MonitorLayout {
    std::vector<Monitor> monitors;
    std::optional<Rect> workArea;
};

// A top-level client window as the window manager lists it.
struct ClientWindow {
    std::uint64_t id = 0;
    // False for desktops, docks, panels and hidden (minimised) windows.
    bool ordinary = true;
};

// What the window manager and the X server say about which window is in front.
struct WindowStack {
    std::optional<std::uint64_t> active;
    std::vector<ClientWindow> stackingBottomToTop;
    // The input focus's top-level window, used only when no window manager lists clients.
    std::optional<std::uint64_t> focus;
};

// The user's front window: the active window when it is an ordinary client, else the
// top-most ordinary client, else (without a window manager) the focused window.
std::optional<std::uint64_t> frontWindow(const WindowStack& stack);

// The monitor the chooser belongs on: the first whose frame holds the front window's
// centre; the main monitor when there is no front window or its centre is on none.
std::optional<Monitor> targetMonitor(const std::optional<Rect>& frontWindowFrame,
                                     const MonitorLayout& layout);

// The monitor's usable area: its frame within the work area.
Rect visibleFrame(const Monitor& monitor, const std::optional<Rect>& workArea);

Size chooserSize(const Rect& visible);
// The chooser's frame, centred on the visible frame.
Rect chooserFrame(const Rect& visible);

// Everything together: the frame the chooser should take, if any monitor is known.
std::optional<Rect> chooserTargetFrame(const std::optional<Rect>& frontWindowFrame,
                                       const MonitorLayout& layout);

} // namespace modaro::picker
