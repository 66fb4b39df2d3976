#include "picker/clipboard_files.hpp"

#include "picker/file_uris.hpp"

#include <algorithm>

namespace modaro::picker {

namespace {

bool offers(const std::vector<std::string>& targets, std::string_view target) {
    return std::find(targets.begin(), targets.end(), target) != targets.end();
}

} // namespace

ClipboardOffer fileClipboardOffer(const std::vector<std::string>& absolutePaths) {
    const std::string text = plainTextFromPaths(absolutePaths);
    return {
        {std::string(uriListTarget), uriListFromPaths(absolutePaths)},
        {std::string(gnomeCopiedFilesTarget), gnomeCopiedFilesFromPaths(absolutePaths)},
        {"UTF8_STRING", text},
        {"text/plain;charset=utf-8", text},
        {"text/plain", text},
    };
}

std::vector<std::string> clipboardPaths(const std::vector<std::string>& offeredTargets,
                                        const FetchTarget& fetch) {
    if (offers(offeredTargets, uriListTarget)) {
        if (auto bytes = fetch(uriListTarget)) {
            auto paths = pathsFromUriList(*bytes);
            if (!paths.empty()) {
                return paths;
            }
        }
    }
    if (offers(offeredTargets, gnomeCopiedFilesTarget)) {
        if (auto bytes = fetch(gnomeCopiedFilesTarget)) {
            if (auto paths = pathsFromGnomeCopiedFiles(*bytes)) {
                return *paths;
            }
        }
    }
    return {};
}

ClipboardBackend clipboardBackend(const std::optional<std::string>& display,
                                  const std::optional<std::string>& waylandDisplay) {
    if (display && !display->empty()) {
        return ClipboardBackend::x11;
    }
    if (waylandDisplay && !waylandDisplay->empty()) {
        return ClipboardBackend::wayland;
    }
    return ClipboardBackend::none;
}

} // namespace modaro::picker
