#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace modaro::picker {

// The clipboard forms of a file list.
inline constexpr std::string_view uriListTarget = "text/uri-list";
inline constexpr std::string_view gnomeCopiedFilesTarget = "x-special/gnome-copied-files";

// An absolute path stays as given; a relative one is taken inside the working folder.
std::string absolutePath(std::string_view path, std::string_view workingFolder);

// "file://" and the path with every byte outside the unreserved set and "/" percent-encoded.
std::string fileUriFromPath(std::string_view absolutePath);
// The path of a local file URI (empty host or "localhost"); none for anything else.
std::optional<std::string> pathFromFileUri(std::string_view uri);

// RFC 2483: one URI per line, each line ending in CR LF.
std::string uriListFromPaths(const std::vector<std::string>& absolutePaths);
// The file paths of a URI list in order; comments and URIs that are not local files are
// skipped.
std::vector<std::string> pathsFromUriList(std::string_view uriList);

// "copy", then one URI per line, no trailing line feed.
std::string gnomeCopiedFilesFromPaths(const std::vector<std::string>& absolutePaths);
// None unless the text starts with the action line "copy" or "cut".
std::optional<std::vector<std::string>> pathsFromGnomeCopiedFiles(std::string_view text);

// The paths one per line, for programs that only take text.
std::string plainTextFromPaths(const std::vector<std::string>& absolutePaths);

} // namespace modaro::picker
