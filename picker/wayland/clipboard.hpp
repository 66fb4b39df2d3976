#pragma once

#include "picker/clipboard_files.hpp"

#include <optional>
#include <string>
#include <vector>

namespace modaro::picker {

// A windowless client cannot use the Wayland clipboard itself (it has no keyboard focus),
// so these run wl-clipboard's wl-paste and wl-copy, which use the compositor's
// data-control protocol.

// The clipboard's files; none when wl-paste cannot be run.
std::optional<std::vector<std::string>> readWaylandClipboardFiles();

// wl-copy offers one type per selection, so the files go as a URI list. True once
// wl-paste lists that type as offered.
bool offerWaylandClipboard(const ClipboardOffer& offer);

} // namespace modaro::picker
