/*
 * Converts between absolute paths and file: URIs, and between path lists and the three text forms
 * the clipboard uses: a CRLF-terminated URI list, a file-manager list headed "copy", and
 * newline-joined paths. Encoding percent-escapes every byte outside a small literal set; decoding
 * accepts only local file URIs without query or fragment and rejects broken or NUL escapes. The
 * readers share lines(), which splits on LF and drops a trailing CR.
 */
#include "picker/file_uris.hpp"

#include "common/hex_digit.hpp"

#include <cctype>

namespace modaro::picker {

namespace {

// Slash stays literal so path separators survive; a space, for one, becomes %20.
bool isUnreserved(unsigned char c) {
    return std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~' || c == '/';
}

std::optional<std::string> percentDecode(std::string_view text) {
    std::string decoded;
    decoded.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            decoded += text[i];
            continue;
        }
        // Two hex digits must follow the percent sign, so a trailing "%4" is rejected.
        if (i + 2 >= text.size()) {
            return std::nullopt;
        }
        const int high = hexDigitValue(text[i + 1]);
        const int low = hexDigitValue(text[i + 2]);
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        const char byte = char(high * 16 + low);
        // %00 is rejected, since a path cannot hold a NUL byte.
        if (byte == '\0') {
            return std::nullopt;
        }
        decoded += byte;
        i += 2;
    }
    return decoded;
}

// Only the text is lowered, so the prefix must already be lower case.
bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) {
        return false;
    }
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (std::tolower((unsigned char)text[i]) != prefix[i]) {
            return false;
        }
    }
    return true;
}

// A final newline adds no empty line ("a\n" gives one line), while "a\n\nb" keeps its empty middle
// line.
std::vector<std::string_view> lines(std::string_view text) {
    std::vector<std::string_view> result;
    while (!text.empty()) {
        const auto end = text.find('\n');
        auto line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        result.push_back(line);
        if (end == std::string_view::npos) {
            break;
        }
        text.remove_prefix(end + 1);
    }
    return result;
}

} // namespace

std::string absolutePath(std::string_view path, std::string_view workingFolder) {
    if (!path.empty() && path.front() == '/') {
        return std::string(path);
    }
    std::string joined(workingFolder);
    // An empty working folder yields "/" plus the path.
    if (joined.empty() || joined.back() != '/') {
        joined += '/';
    }
    joined += path;
    return joined;
}

std::string fileUriFromPath(std::string_view absolutePath) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string uri = "file://";
    for (unsigned char c : absolutePath) {
        if (isUnreserved(c)) {
            uri += char(c);
        } else {
            uri += '%';
            uri += hex[c >> 4];
            uri += hex[c & 0xf];
        }
    }
    return uri;
}

std::optional<std::string> pathFromFileUri(std::string_view uri) {
    if (!startsWithNoCase(uri, "file:")) {
        return std::nullopt;
    }
    uri.remove_prefix(5);
    if (uri.starts_with("//")) {
        // file://host/path: only this machine's files.
        uri.remove_prefix(2);
        const auto slash = uri.find('/');
        if (slash == std::string_view::npos) {
            return std::nullopt;
        }
        const auto host = uri.substr(0, slash);
        if (!host.empty() && host != "localhost") {
            return std::nullopt;
        }
        // Keeps the slash, so what remains is the absolute path.
        uri.remove_prefix(slash);
    } else if (!uri.starts_with("/")) {
        return std::nullopt; // file:name is no absolute path
    }
    // file:/path, as some programs (KDE's among them) write it, names a local file too.
    if (uri.find_first_of("?#") != std::string_view::npos) {
        return std::nullopt;
    }
    return percentDecode(uri);
}

std::string uriListFromPaths(const std::vector<std::string>& absolutePaths) {
    std::string list;
    for (const auto& path : absolutePaths) {
        list += fileUriFromPath(path);
        list += "\r\n";
    }
    return list;
}

std::vector<std::string> pathsFromUriList(std::string_view uriList) {
    std::vector<std::string> paths;
    for (auto line : lines(uriList)) {
        // Lines starting with # are comments in a URI list; lines that are not local file URIs are
        // skipped without failing the list.
        if (line.empty() || line.front() == '#') {
            continue;
        }
        if (auto path = pathFromFileUri(line)) {
            paths.push_back(std::move(*path));
        }
    }
    return paths;
}

std::string gnomeCopiedFilesFromPaths(const std::vector<std::string>& absolutePaths) {
    // Always written as a copy; the reader also accepts "cut".
    std::string text = "copy";
    for (const auto& path : absolutePaths) {
        text += '\n';
        text += fileUriFromPath(path);
    }
    return text;
}

std::optional<std::vector<std::string>> pathsFromGnomeCopiedFiles(std::string_view text) {
    auto all = lines(text);
    // Empty text, or a first line other than "copy" or "cut", is not this format at all.
    if (all.empty() || (all.front() != "copy" && all.front() != "cut")) {
        return std::nullopt;
    }
    std::vector<std::string> paths;
    for (std::size_t i = 1; i < all.size(); ++i) {
        if (auto path = pathFromFileUri(all[i])) {
            paths.push_back(std::move(*path));
        }
    }
    return paths;
}

std::string plainTextFromPaths(const std::vector<std::string>& absolutePaths) {
    std::string text;
    // Separators only between paths, so there is no trailing newline.
    for (std::size_t i = 0; i < absolutePaths.size(); ++i) {
        if (i > 0) {
            text += '\n';
        }
        text += absolutePaths[i];
    }
    return text;
}

} // namespace modaro::picker
