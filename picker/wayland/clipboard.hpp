#pragma once

#include "picker/clipboard_files.hpp"

#include <optional>
#include <string>
#include <vector>

namespace modaro::picker {

// Reading runs wl-clipboard's wl-paste, which works with or without the compositor's
// data-control extension. Writing takes the selection itself (see selection_owner.hpp):
// wl-copy serves one type per process, and file managers want two.

// The clipboard's files; none when wl-paste cannot be run, the compositor cannot be
// reached or does not answer. An empty clipboard gives an empty list.
std::optional<std::vector<std::string>> readWaylandClipboardFiles();

// Offers the files as a URI list and as the older file-manager list, from a detached
// owner. True once the compositor has made that owner the clipboard.
bool offerWaylandClipboard(const ClipboardOffer& offer);

} // namespace modaro::picker
