/*
 * Decides whether a download the engine reports finished left a short file, and picks the folder
 * the save dialog opens in. endedShort sets aside downloads that failed, had no destination or had
 * no response. For the rest, it treats any Content-Encoding other than identity as encoded, then
 * lets downloadIsComplete compare the announced length with the bytes received.
 */
#include "launcher/app/download_ending.hpp"

#include "launcher/app/navigation_policy.hpp"

#include <algorithm>
#include <cctype>

namespace modaro::launcher {
namespace {

// The comparison lowers only the header's characters, since the literal is already lowercase.
// Lengths must match, so "Identity" passes but "identity " with a trailing space does not.
bool isIdentity(const std::string& encoding) {
    static constexpr std::string_view identity = "identity";
    return std::ranges::equal(encoding, identity, [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == b;
    });
}

} // namespace

bool endedShort(const FinishedDownload& download) {
    if (download.failed || !download.hasDestination || !download.hasResponse) {
        return false;
    }
    // An empty Content-Encoding counts as no encoding. A value such as "gzip" makes the length
    // incomparable, so that download is never called short.
    bool encoded = !download.contentEncoding.empty() && !isIdentity(download.contentEncoding);
    return !downloadIsComplete(download.announcedLength, download.received, encoded);
}

std::string saveDialogFolder(const std::optional<std::string>& configuredDownloads,
                             const std::string& home,
                             const std::function<bool(const std::string&)>& isFolder) {
    if (configuredDownloads && !configuredDownloads->empty() && isFolder(*configuredDownloads)) {
        return *configuredDownloads;
    }
    // A slash is added only when home lacks one, so "/home/a" and "/home/a/" both give
    // "/home/a/Downloads".
    std::string downloads = home + (home.ends_with('/') ? "" : "/") + "Downloads";
    return isFolder(downloads) ? downloads : home;
}

} // namespace modaro::launcher
