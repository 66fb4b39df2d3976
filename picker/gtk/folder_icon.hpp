#pragma once

#include <string>

namespace modaro::picker {

// Gives the folder the desktop's generic folder icon tinted pink: the icon is stored as a
// hidden PNG inside the folder and named in the folder's metadata (file managers built on
// GIO) and in its ".directory" file (KDE); either is enough. False when the folder is
// missing, is not a folder, cannot be written, or the icon cannot be made or set either
// way; what the run wrote is removed then.
bool setPinkFolderIcon(const std::string& folderPath);

} // namespace modaro::picker
