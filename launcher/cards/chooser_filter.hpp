#pragma once

#include "launcher/cards/import_ports.hpp"

#include <string>

namespace modaro::launcher {

// Whether a path the user chose passes the chooser's file name filter. The list
// shows only matching files, but a name typed into the location field is taken as
// it stands, so "c.mov" could reach a photos picker. A folder always passes (the
// chooser opens it, or it is what a folder chooser picks); a file passes when the
// request names no suffixes or its name ends in one of them, in any case. Content
// types alone cannot be judged from a typed name, so they pass too.
bool choiceFitsFilter(const FileChooserRequest& request, const std::string& path, bool isFolder);

} // namespace modaro::launcher
