/*
 * Lets a std::unique_ptr own an X display and close it with XCloseDisplay.
 */
#pragma once

#include <X11/Xlib.h>
#include <memory>

namespace modaro::picker {

struct DisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

} // namespace modaro::picker
