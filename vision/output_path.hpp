#pragma once

#include <optional>
#include <string>

namespace modaro::vision {

// What the output path names before a cut-out is written there (links not followed).
enum class OutputKind { missing, regularFile, symbolicLink, folder, otherFile };

struct OutputPathFacts {
    OutputKind kind = OutputKind::missing;
    // The path names the input photo's own file (the same file, or a hard link to it).
    bool isInputPhoto = false;
};

// The cut-out replaces only a regular file that is not the input photo, or takes a free
// name. Anything else would be destroyed or written through: a device such as /dev/null, a
// FIFO, a folder, a symbolic link (whose target may be anything), the photo being cut out.
// Gives why the path is refused, or nothing.
std::optional<std::string> outputPathProblem(const OutputPathFacts& facts);

// The message of a cut-out that could not be written at `output`, for `reason`.
std::string outputFailure(const std::string& output, const std::string& reason);

} // namespace modaro::vision
