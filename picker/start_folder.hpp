#pragma once

#include <optional>
#include <string>

namespace modaro::picker {

// What the initial-folder argument names on disk.
enum class PathKind { missing, folder, file };

// Where the chooser opens: nowhere in particular (the toolkit's choice) without an initial
// folder; the folder itself; the folder that holds a file given instead; the home folder
// when the path is missing, rather than the file system's root, where a plain confirm
// would choose "/".
std::optional<std::string> chooserStartFolder(const std::string& initial, PathKind kind,
                                              const std::string& home);

// Whether the chooser can return a folder in its output form, the path and one line feed:
// a path holding a line feed would read as two lines.
bool printableAsOneLine(const std::string& path);

// The note shown in the chooser when the chosen folder cannot be returned.
std::string lineBreakRefusal(bool chinese);

} // namespace modaro::picker
