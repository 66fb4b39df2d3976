#pragma once

#include <string>

namespace modaro::picker {

// Gives the folder the desktop's generic folder icon tinted pink: the icon is stored as a
// hidden PNG inside the folder and named in the folder's metadata (file managers built on
// GIO) and in its ".directory" file (KDE). False when the folder is missing, is not a
// folder, cannot be written, or the icon cannot be made or set; nothing is left behind then.
bool setPinkFolderIcon(const std::string& folderPath);

} // namespace modaro::picker
