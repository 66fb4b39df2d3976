#include "launcher/app/download_ending.hpp"

#include "launcher/app/navigation_policy.hpp"

#include <algorithm>
#include <cctype>

namespace modaro::launcher {
namespace {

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
    bool encoded = !download.contentEncoding.empty() && !isIdentity(download.contentEncoding);
    return !downloadIsComplete(download.announcedLength, download.received, encoded);
}

} // namespace modaro::launcher
