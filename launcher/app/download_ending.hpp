#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace modaro::launcher {

// What is known of a download when the engine reports it finished.
struct FinishedDownload {
    // The engine reported a failure first (it has removed what it wrote).
    bool failed = false;
    // A destination was chosen in the save dialog.
    bool hasDestination = false;
    // The response arrived, with its announced length (if any) and Content-Encoding.
    bool hasResponse = false;
    std::optional<std::uint64_t> announcedLength;
    std::string contentEncoding;
    std::uint64_t received = 0;
};

// Whether a download reported finished left a file shorter than its response
// announced: a body cut short by an orderly close of the connection is reported
// finished, and the partial file must not pass for the file. It is removed and the
// failure reported.
bool endedShort(const FinishedDownload& download);

} // namespace modaro::launcher
