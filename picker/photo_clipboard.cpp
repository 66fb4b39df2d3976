/*
 * Carries out the read and write clipboard actions: a backend is chosen through clipboardBackend
 * from DISPLAY and WAYLAND_DISPLAY, then either the clipboard's files are printed as an escaped
 * path list, or a path list read from standard input is made absolute and offered through that
 * backend.
 */
#include "picker/photo_clipboard.hpp"

#include "picker/clipboard_files.hpp"
#include "picker/file_uris.hpp"
#include "picker/path_list.hpp"
#include "picker/wayland/clipboard.hpp"
#include "picker/x11/clipboard.hpp"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <iterator>

namespace modaro::picker {

namespace {

// An unset variable gives none and a set but empty one an empty string, so the two stay distinct.
std::optional<std::string> environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
}

ClipboardBackend currentBackend() {
    return clipboardBackend(environment("DISPLAY"), environment("WAYLAND_DISPLAY"));
}

bool readClipboard() {
    std::optional<std::vector<std::string>> paths;
    switch (currentBackend()) {
    case ClipboardBackend::x11:
        paths = readX11ClipboardFiles();
        break;
    case ClipboardBackend::wayland:
        paths = readWaylandClipboardFiles();
        break;
    case ClipboardBackend::none:
        break;
    }
    if (!paths) {
        return false;
    }
    const auto encoded = encodePathList(*paths);
    if (!encoded) {
        return false;
    }
    // Success needs every byte written and a successful flush, so a closed pipe counts as failure,
    // not as a partial list.
    return std::fwrite(encoded->data(), 1, encoded->size(), stdout) == encoded->size() &&
           std::fflush(stdout) == 0;
}

bool writeClipboard() {
    std::string input((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
    if (std::cin.bad()) {
        return false;
    }
    auto paths = parsePathsToWrite(input);
    if (!paths) {
        return false;
    }
    std::error_code error;
    // A failed current_path only matters for relative paths, so the error is checked per path;
    // front() is safe because parsePathsToWrite rejects empty paths.
    const auto workingFolder = std::filesystem::current_path(error);
    for (auto& path : *paths) {
        if (path.front() != '/' && error) {
            return false;
        }
        path = absolutePath(path, workingFolder.string());
    }
    const auto offer = fileClipboardOffer(*paths);
    switch (currentBackend()) {
    case ClipboardBackend::x11:
        return offerX11Clipboard(offer);
    case ClipboardBackend::wayland:
        return offerWaylandClipboard(offer);
    case ClipboardBackend::none:
        return false;
    }
    return false;
}

} // namespace

bool runPhotoClipboard(const std::string& action) {
    if (action == "read") {
        return readClipboard();
    }
    if (action == "write") {
        return writeClipboard();
    }
    return false;
}

} // namespace modaro::picker
