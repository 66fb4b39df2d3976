/*
 * Puts file lists on the clipboard and reads them back. fileClipboardOffer serves the same paths
 * under five targets using the file_uris encoders; clipboardPaths tries the URI list and then the
 * older file-manager list through a caller-supplied fetch, decoding with the matching file_uris
 * readers. clipboardBackend picks the clipboard system from the display variables.
 */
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
    // Built once and served under all three text targets.
    const std::string text = plainTextFromPaths(absolutePaths);
    return {
        {std::string(uriListTarget), uriListFromPaths(absolutePaths)},
        {std::string(gnomeCopiedFilesTarget), gnomeCopiedFilesFromPaths(absolutePaths)},
        {"UTF8_STRING", text},
        {"text/plain;charset=utf-8", text},
        {"text/plain", text},
    };
}

std::optional<std::vector<std::string>>
clipboardPaths(const std::vector<std::string>& offeredTargets, const FetchTarget& fetch) {
    if (offers(offeredTargets, uriListTarget)) {
        const Fetched list = fetch(uriListTarget);
        // A failed transfer ends the whole lookup rather than falling back to the other list.
        if (list.kind == Fetched::Kind::failed) {
            return std::nullopt;
        }
        if (list.kind == Fetched::Kind::data) {
            auto paths = pathsFromUriList(list.bytes);
            // A list with no local files, like a refusal, falls through to the older list.
            if (!paths.empty()) {
                return paths;
            }
        }
    }
    if (offers(offeredTargets, gnomeCopiedFilesTarget)) {
        const Fetched list = fetch(gnomeCopiedFilesTarget);
        if (list.kind == Fetched::Kind::failed) {
            return std::nullopt;
        }
        if (list.kind == Fetched::Kind::data) {
            // A list whose first line is neither "copy" nor "cut" gives nothing and falls through.
            if (auto paths = pathsFromGnomeCopiedFiles(list.bytes)) {
                return *paths;
            }
        }
    }
    // Nothing usable on the clipboard is an empty list, distinct from the nullopt of a failed
    // transfer.
    return std::vector<std::string>{};
}

ClipboardBackend clipboardBackend(const std::optional<std::string>& display,
                                  const std::optional<std::string>& waylandDisplay) {
    // A set but empty variable counts as unset.
    if (display && !display->empty()) {
        return ClipboardBackend::x11;
    }
    if (waylandDisplay && !waylandDisplay->empty()) {
        return ClipboardBackend::wayland;
    }
    return ClipboardBackend::none;
}

} // namespace modaro::picker
