#pragma once

#include "launcher/cards/import_ports.hpp"

#include <string>

namespace modaro::launcher {

// Whether a path the user chose passes the chooser's filter. The list shows only
// matching files, but a name typed into the location field is taken as it stands,
// so "c.mov" could reach a photos picker. A folder always passes (the chooser opens
// it, or it is what a folder chooser picks); a file passes when its name ends in one
// of the suffixes (any case), or when its content type (as the desktop guesses it
// from the name) matches one of the content types ("image/*" takes any image type).
// Only the launcher's own pickers name suffixes: a request without them (a page's
// file input, whose types are a hint as in a browser) is not judged.
bool choiceFitsFilter(const FileChooserRequest& request, const std::string& path, bool isFolder,
                      const std::string& contentType);

} // namespace modaro::launcher
