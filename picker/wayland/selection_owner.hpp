#pragma once

#include "picker/clipboard_files.hpp"

#include <functional>

namespace modaro::picker {

// Whether the Wayland compositor named by the environment accepts a connection.
bool waylandCompositorReachable();

// Takes the Wayland clipboard with every type of the offer from one data source and
// serves it until another client replaces it. Meant to run in a detached child:
// `confirm` is called once the compositor has made the source the selection.
//
// The core data-device protocol needs the serial of an input event, so a tiny transparent
// window is shown until the compositor gives it the keyboard focus (as wl-copy does on
// compositors without the data-control extension), and closed once the selection is set.
void ownWaylandSelection(const ClipboardOffer& offer, const std::function<bool()>& confirm);

} // namespace modaro::picker
