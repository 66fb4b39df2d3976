/*
 * Reads the desktop the user works on from the window manager's EWMH root and window properties
 * and from XRandR, and asks the window manager to place, keep above and activate a window. Every
 * property read goes through cardinals, which yields an empty list on any failure, so a missing
 * property falls back to a default: no active window, one monitor covering the screen, or no work
 * area. readX11Desktop combines the monitor layout with the frame of the window that frontWindow
 * picks from the stack read here. placeAndRaise writes position hints before moving the window,
 * then sends its EWMH requests to the root window, raises the window and flushes.
 */
#include "picker/x11/desktop.hpp"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>
#include <algorithm>
#include <vector>

namespace modaro::picker {

namespace {

// Reads up to 65536 items of a 32-bit property of the requested type; a missing property, another
// type or another format gives an empty list.
std::vector<long> cardinals(Display* display, Window window, const char* name, Atom type) {
    Atom actualType = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    std::vector<long> values;
    const Atom property = XInternAtom(display, name, False);
    if (XGetWindowProperty(display, window, property, 0, 1 << 16, False, type, &actualType, &format,
                           &count, &after, &data) == Success &&
        data && format == 32) {
        // Xlib hands format-32 items back as C longs, so the stride is sizeof(long) even where a
        // long is 8 bytes.
        const auto* longs = reinterpret_cast<const long*>(data);
        values.assign(longs, longs + count);
    }
    // Data is freed even when the format did not match, since the call may still have allocated
    // it.
    if (data) {
        XFree(data);
    }
    return values;
}

bool hasAtom(const std::vector<long>& atoms, Display* display, const char* name) {
    const Atom wanted = XInternAtom(display, name, False);
    // cardinals returns atoms as longs, so the wanted atom is widened to compare.
    return std::find(atoms.begin(), atoms.end(), long(wanted)) != atoms.end();
}

// Desktops, docks and minimised windows are not where the user works.
bool isOrdinary(Display* display, Window window) {
    // A window without a type property has an empty list and counts as ordinary.
    const auto types = cardinals(display, window, "_NET_WM_WINDOW_TYPE", XA_ATOM);
    if (hasAtom(types, display, "_NET_WM_WINDOW_TYPE_DESKTOP") ||
        hasAtom(types, display, "_NET_WM_WINDOW_TYPE_DOCK")) {
        return false;
    }
    const auto states = cardinals(display, window, "_NET_WM_STATE", XA_ATOM);
    return !hasAtom(states, display, "_NET_WM_STATE_HIDDEN");
}

// Without a window manager the focus may sit on a child; the top-level is the root's child.
std::optional<std::uint64_t> focusedTopLevel(Display* display) {
    Window focus = None;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    const Window root = DefaultRootWindow(display);
    // PointerRoot means focus follows the pointer, and focus on the root names no window, so
    // neither yields a top-level.
    if (focus == None || focus == PointerRoot || focus == root) {
        return std::nullopt;
    }
    Window current = focus;
    while (true) {
        Window rootReturn = None;
        Window parent = None;
        Window* children = nullptr;
        unsigned int count = 0;
        // A window destroyed during the walk makes XQueryTree fail, which ends the walk with no
        // focus.
        if (!XQueryTree(display, current, &rootReturn, &parent, &children, &count)) {
            return std::nullopt;
        }
        if (children) {
            XFree(children);
        }
        // A parent of None means the root itself was reached; stopping there keeps the loop
        // finite.
        if (parent == root || parent == None) {
            return current;
        }
        current = parent;
    }
}

WindowStack readWindowStack(Display* display) {
    const Window root = DefaultRootWindow(display);
    WindowStack stack;
    const auto active = cardinals(display, root, "_NET_ACTIVE_WINDOW", XA_WINDOW);
    if (!active.empty()) {
        stack.active = std::uint64_t(active.front());
    }
    // Each stacked client keeps its bottom-to-top position and is flagged with whether it is a
    // desktop, dock or hidden window.
    for (long id : cardinals(display, root, "_NET_CLIENT_LIST_STACKING", XA_WINDOW)) {
        stack.stackingBottomToTop.push_back({std::uint64_t(id), isOrdinary(display, Window(id))});
    }
    stack.focus = focusedTopLevel(display);
    return stack;
}

// The window's outer frame on the desktop: its client area plus the decorations the window
// manager reports.
std::optional<Rect> windowFrame(Display* display, Window window) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes)) {
        return std::nullopt;
    }
    int x = 0;
    int y = 0;
    Window child = None;
    // Translating the client's (0, 0) gives its origin in root coordinates, independent of any
    // frame window it is nested in.
    if (!XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child)) {
        return std::nullopt;
    }
    Rect frame{x, y, attributes.width, attributes.height};
    const auto extents = cardinals(display, window, "_NET_FRAME_EXTENTS", XA_CARDINAL);
    // EWMH orders the extents left, right, top, bottom; a client at (100, 80) sized 800 by 600
    // with extents {2, 2, 30, 2} gives the frame (98, 50, 804, 632).
    if (extents.size() == 4) {
        frame.x -= extents[0];
        frame.y -= extents[2];
        frame.width += extents[0] + extents[1];
        frame.height += extents[2] + extents[3];
    }
    return frame;
}

MonitorLayout readMonitors(Display* display) {
    MonitorLayout layout;
    const Window root = DefaultRootWindow(display);
    int eventBase = 0;
    int errorBase = 0;
    int count = 0;
    XRRMonitorInfo* monitors = nullptr;
    // Without the RandR extension the list stays empty and the fallback below applies.
    if (XRRQueryExtension(display, &eventBase, &errorBase)) {
        monitors = XRRGetMonitors(display, root, True, &count);
    }
    for (int i = 0; monitors && i < count; ++i) {
        layout.monitors.push_back(
            {{monitors[i].x, monitors[i].y, monitors[i].width, monitors[i].height},
             monitors[i].primary != 0});
    }
    if (monitors) {
        XRRFreeMonitors(monitors);
    }
    if (layout.monitors.empty()) {
        // The fallback is a single primary monitor covering the default screen.
        layout.monitors.push_back({{0, 0, DisplayWidth(display, DefaultScreen(display)),
                                    DisplayHeight(display, DefaultScreen(display))},
                                   true});
    }
    const auto current = cardinals(display, root, "_NET_CURRENT_DESKTOP", XA_CARDINAL);
    const auto areas = cardinals(display, root, "_NET_WORKAREA", XA_CARDINAL);
    // _NET_WORKAREA holds x, y, width and height for each desktop, so desktop 2 reads items 8 to
    // 11 and needs at least 12; a shorter list leaves the work area unset.
    const std::size_t desktop = current.empty() ? 0 : std::size_t(current.front());
    if (areas.size() >= (desktop + 1) * 4) {
        const long* area = &areas[desktop * 4];
        layout.workArea = Rect{area[0], area[1], area[2], area[3]};
    }
    return layout;
}

void sendWindowManagerMessage(Display* display, Window window, const char* message,
                              std::initializer_list<long> data) {
    // Zero-initialising the event leaves unused data words at 0.
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, message, False);
    event.xclient.format = 32;
    int i = 0;
    for (long value : data) {
        event.xclient.data.l[i++] = value;
    }
    // EWMH requests for the window manager go to the root window with these masks, not to the
    // target window.
    XSendEvent(display, DefaultRootWindow(display), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &event);
}

} // namespace

X11Desktop readX11Desktop(Display* display) {
    X11Desktop desktop;
    desktop.layout = readMonitors(display);
    if (auto front = frontWindow(readWindowStack(display))) {
        desktop.frontWindowFrame = windowFrame(display, Window(*front));
    }
    return desktop;
}

void placeAndRaise(Display* display, Window window, const std::optional<Rect>& frame) {
    if (frame) {
        // The window manager places new windows itself unless told the position is the
        // user's choice.
        XSizeHints* hints = XAllocSizeHints();
        long supplied = 0;
        // The existing hints are read first so that only the position fields change.
        XGetWMNormalHints(display, window, hints, &supplied);
        hints->flags |= USPosition | PPosition;
        hints->x = int(frame->x);
        hints->y = int(frame->y);
        XSetWMNormalHints(display, window, hints);
        XFree(hints);
        XMoveWindow(display, window, int(frame->x), int(frame->y));
    }
    // In the _NET_WM_STATE request, the final 1 in the data marks the source as an ordinary
    // application.
    constexpr long addState = 1;
    constexpr long fromPager = 2; // a pager's request is honoured despite focus-stealing rules
    sendWindowManagerMessage(
        display, window, "_NET_WM_STATE",
        {addState, long(XInternAtom(display, "_NET_WM_STATE_ABOVE", False)), 0, 1, 0});
    sendWindowManagerMessage(display, window, "_NET_ACTIVE_WINDOW",
                             {fromPager, CurrentTime, 0, 0, 0});
    XRaiseWindow(display, window);
    // Flushing sends the queued requests now, since the caller may not touch the display again
    // soon.
    XFlush(display);
}

} // namespace modaro::picker
