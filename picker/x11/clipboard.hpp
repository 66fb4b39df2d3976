#pragma once

#include "picker/clipboard_files.hpp"

#include <optional>
#include <string>
#include <vector>

namespace modaro::picker {

// The files on the X11 CLIPBOARD selection; none when the display cannot be opened.
std::optional<std::vector<std::string>> readX11ClipboardFiles();

// Takes the CLIPBOARD selection with the offer. A detached process keeps serving it until
// another client takes the selection over (or the display goes away); true only once the
// X server has confirmed that process as the owner.
bool offerX11Clipboard(const ClipboardOffer& offer);

} // namespace modaro::picker
