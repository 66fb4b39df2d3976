/*
 * Places the picker's chooser window on the user's screen. frontWindow picks the window the user
 * is working in from window-manager data, the caller supplies that window's frame, targetMonitor
 * finds the monitor under its centre, visibleFrame trims the monitor to the work area and
 * chooserFrame centres a capped size inside. chooserTargetFrame chains the last three steps.
 */
#include "picker/chooser_placement.hpp"

#include <algorithm>

namespace modaro::picker {

namespace {

// Subtracted once from the whole width and height, leaving half of it on each side once the
// chooser is centred.
constexpr long chooserMargin = 32;
constexpr long chooserMaxWidth = 924;
constexpr long chooserMaxHeight = 578;

// The active window counts only if it appears in the stacking list marked ordinary; an active id
// missing from the list is passed over.
bool isOrdinaryClient(const WindowStack& stack, std::uint64_t id) {
    return std::any_of(stack.stackingBottomToTop.begin(), stack.stackingBottomToTop.end(),
                       [id](const ClientWindow& w) { return w.id == id && w.ordinary; });
}

// Falls back to the first monitor reported when none is marked primary; an empty layout gives no
// monitor.
std::optional<Monitor> mainMonitor(const MonitorLayout& layout) {
    if (layout.monitors.empty()) {
        return std::nullopt;
    }
    auto primary = std::find_if(layout.monitors.begin(), layout.monitors.end(),
                                [](const Monitor& m) { return m.primary; });
    return primary != layout.monitors.end() ? *primary : layout.monitors.front();
}

} // namespace

std::optional<std::uint64_t> frontWindow(const WindowStack& stack) {
    // An active id of zero is treated as no active window.
    if (stack.active && *stack.active != 0 && isOrdinaryClient(stack, *stack.active)) {
        return stack.active;
    }
    const auto& stacking = stack.stackingBottomToTop;
    // Scans from the top of the stack downwards, so the highest ordinary client wins.
    auto top = std::find_if(stacking.rbegin(), stacking.rend(),
                            [](const ClientWindow& w) { return w.ordinary && w.id != 0; });
    if (top != stacking.rend()) {
        return top->id;
    }
    // Focus is used only when the stacking list is empty; a list holding only non-ordinary windows
    // gives no front window.
    if (stacking.empty() && stack.focus && *stack.focus != 0) {
        return stack.focus;
    }
    return std::nullopt;
}

std::optional<Monitor> targetMonitor(const std::optional<Rect>& frontWindowFrame,
                                     const MonitorLayout& layout) {
    // An empty frame has no meaningful centre, so it goes straight to the main monitor.
    if (frontWindowFrame && !frontWindowFrame->isEmpty()) {
        const Point centre = frontWindowFrame->centre();
        for (const auto& monitor : layout.monitors) {
            if (monitor.frame.contains(centre)) {
                return monitor;
            }
        }
    }
    return mainMonitor(layout);
}

Rect visibleFrame(const Monitor& monitor, const std::optional<Rect>& workArea) {
    if (!workArea) {
        return monitor.frame;
    }
    // A work area that does not overlap the monitor at all leaves the whole monitor frame.
    return intersection(monitor.frame, *workArea).value_or(monitor.frame);
}

Size chooserSize(const Rect& visible) {
    // A monitor smaller than the margin still gets a window the toolkit can show.
    return {std::clamp(visible.width - chooserMargin, 1L, chooserMaxWidth),
            std::clamp(visible.height - chooserMargin, 1L, chooserMaxHeight)};
}

Rect chooserFrame(const Rect& visible) {
    const Size size = chooserSize(visible);
    // Integer halves: an area at x 0 and width 1920 has its centre at 960, so a 924-wide chooser
    // starts at x 498.
    const Point centre{visible.x + visible.width / 2, visible.y + visible.height / 2};
    return {centre.x - size.width / 2, centre.y - size.height / 2, size.width, size.height};
}

std::optional<Rect> chooserTargetFrame(const std::optional<Rect>& frontWindowFrame,
                                       const MonitorLayout& layout) {
    auto monitor = targetMonitor(frontWindowFrame, layout);
    // No monitor only happens when the layout lists none.
    if (!monitor) {
        return std::nullopt;
    }
    return chooserFrame(visibleFrame(*monitor, layout.workArea));
}

} // namespace modaro::picker
