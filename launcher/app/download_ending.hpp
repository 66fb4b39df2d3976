#pragma once

#include <cstdint>
#include <functional>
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

// The folder the save dialog starts in: the user's download folder (the desktop's
// setting, else "Downloads" in the home folder) when it is a folder, else the home
// folder; never the launcher's working folder.
std::string saveDialogFolder(const std::optional<std::string>& configuredDownloads,
                             const std::string& home,
                             const std::function<bool(const std::string&)>& isFolder);

} // namespace modaro::launcher
