/*
 * Pure decision functions for what the web views may load, open or download, plus two small
 * registries the shell keeps up to date. Navigation and new-window requests are checked against
 * the workbench origin through isWorkbench, with urlPath and lastPathComponent reading decoded
 * paths, while responses become downloads by header or type. PreviewRegistry tracks which preview
 * window belongs to which workbench window. DownloadDirectories holds each download's folder
 * between the save dialog and the end of the download, and the remaining helpers shape the confirm
 * message and suggested file name shown to the user.
 */
#include "launcher/app/navigation_policy.hpp"

#include "common/hex_digit.hpp"
#include "common/unicode_text.hpp"

#include <algorithm>
#include <cctype>

namespace modaro::launcher {
namespace {

bool isHttps(const std::string& url) {
    // The scheme is compared as an optional, so a URL whose origin has no scheme never counts as
    // https.
    return urlOrigin(url).scheme == std::optional<std::string>("https");
}

// Only the prefix is checked, case-insensitively: "Attachment; filename=a.zip" matches, as does
// any value that begins with those letters.
bool startsWithAttachment(const std::string& disposition) {
    constexpr std::string_view word = "attachment";
    if (disposition.size() < word.size()) {
        return false;
    }
    for (std::size_t i = 0; i < word.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(disposition[i])) != word[i]) {
            return false;
        }
    }
    return true;
}

std::string percentDecoded(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The i + 2 < size test guarantees text[i + 2] exists. When the two characters are not hex
        // digits, the '%' is kept literally: "%41" becomes "A", while "%4G" stays "%4G".
        if (text[i] == '%' && i + 2 < text.size()) {
            int high = hexDigitValue(text[i + 1]);
            int low = hexDigitValue(text[i + 2]);
            if (high >= 0 && low >= 0) {
                out.push_back(static_cast<char>(high * 16 + low));
                i += 2;
                continue;
            }
        }
        out.push_back(text[i]);
    }
    return out;
}

} // namespace

std::string urlPath(const std::string& url) {
    auto colon = url.find(':');
    if (colon == std::string::npos) {
        return {};
    }
    std::size_t start = colon + 1;
    if (url.compare(start, 2, "//") == 0) {
        start = url.find_first_of("/?#", start + 2);
        if (start == std::string::npos) {
            return {};
        }
    }
    std::size_t end = url.find_first_of("?#", start);
    return percentDecoded(
        std::string_view(url).substr(start, end == std::string::npos ? end : end - start));
}

std::string lastPathComponent(const std::string& url) {
    std::string path = urlPath(url);
    // Trailing slashes are dropped but a lone "/" stays, so "/a/b/" gives "b" and "/" gives "/".
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    if (path == "/" || path.empty()) {
        return path;
    }
    auto slash = path.rfind('/');
    // A path without any slash is returned whole: "mailto:x" has path "x" and gives "x".
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

NavigationDecision decideNavigationAction(const NavigationAction& action,
                                          const NavigationSource& source,
                                          const std::string& workbench) {
    if (!action.url) {
        return {};
    }
    const std::string& url = *action.url;
    // Catches a clicked top-level link to the workbench root from the camera page in a preview
    // window while the workbench window is open. That link is cancelled, and the shell is asked to
    // close the preview instead.
    bool backFromCamera = action.linkActivated && action.targetsMainFrame &&
                          isWorkbench(url, workbench) && urlPath(url) == "/" && source.shownUrl &&
                          urlPath(*source.shownUrl) == cameraPagePath && source.inPreviewWindow &&
                          source.mainWindowOpen;
    if (backFromCamera) {
        return {.answer = PolicyAnswer::cancel, .closePreviewForWorkbench = true};
    }
    // Workbench pages load in place unless the page asked for them to be saved.
    if (isWorkbench(url, workbench)) {
        return {.answer = action.shouldDownload ? PolicyAnswer::download : PolicyAnswer::allow};
    }
    // Everything off the workbench is cancelled. Only a user-clicked https link goes to the
    // browser, so script navigations and http links go nowhere.
    return {.answer = PolicyAnswer::cancel, .openInBrowser = action.linkActivated && isHttps(url)};
}

PolicyAnswer decideNavigationResponse(const NavigationResponse& response) {
    bool attachment =
        response.contentDisposition && startsWithAttachment(*response.contentDisposition);
    // Even without an attachment header, a type the view cannot render becomes a download.
    return attachment || !response.canShowType ? PolicyAnswer::download : PolicyAnswer::allow;
}

NewWindowDecision decideNewWindow(const NavigationAction& action, const std::string& workbench) {
    if (!action.url) {
        return {};
    }
    if (isWorkbench(*action.url, workbench)) {
        // Only the last component is compared, so camera.html at any depth under the workbench
        // gets the camera title.
        bool camera = lastPathComponent(*action.url) == "camera.html";
        return {.previewTitle = camera ? cameraPreviewTitle : otherPreviewTitle};
    }
    return {.openInBrowser = action.linkActivated && isHttps(*action.url)};
}

void PreviewRegistry::opened(WindowId preview, WindowId workbenchWindow) {
    // The owner of workbenchWindow is stored rather than the window itself, so a preview opened
    // from a preview is filed under the workbench window it came from. Duplicates are not checked,
    // and closed removes every occurrence.
    entries_.push_back({preview, ownerOf(workbenchWindow)});
}

void PreviewRegistry::closed(WindowId preview) {
    std::erase_if(entries_, [&](const Entry& entry) { return entry.preview == preview; });
}

bool PreviewRegistry::isPreview(WindowId window) const {
    return std::any_of(entries_.begin(), entries_.end(),
                       [&](const Entry& entry) { return entry.preview == window; });
}

PreviewRegistry::WindowId PreviewRegistry::ownerOf(WindowId window) const {
    for (const auto& entry : entries_) {
        if (entry.preview == window) {
            return entry.owner;
        }
    }
    // A window with no entry is its own owner, which is how a workbench window answers.
    return window;
}

std::vector<PreviewRegistry::WindowId> PreviewRegistry::all() const {
    std::vector<WindowId> windows;
    for (const auto& entry : entries_) {
        windows.push_back(entry.preview);
    }
    return windows;
}

std::vector<PreviewRegistry::WindowId> PreviewRegistry::previewsOf(WindowId workbenchWindow) const {
    std::vector<WindowId> windows;
    for (const auto& entry : entries_) {
        if (entry.owner == workbenchWindow) {
            windows.push_back(entry.preview);
        }
    }
    return windows;
}

std::string confirmMessageShown(std::string_view message) {
    std::string_view kept = message;
    std::size_t lines = 1;
    for (std::size_t at = 0; at < message.size(); ++at) {
        // Lines are counted by newlines, and the newline that would start line confirmMessageLines
        // + 1 ends the kept text. With 20 lines allowed, the text is cut at the 20th newline.
        if (message[at] == '\n' && ++lines > confirmMessageLines) {
            kept = message.substr(0, at);
            break;
        }
    }
    std::string shown = shortenedText(kept, confirmMessageLimit);
    // The size comparison tells whether shortenedText changed the kept text. Only when it did not
    // does this code add the ellipsis for the dropped lines.
    if (kept.size() < message.size() && shown.size() == kept.size()) {
        shown += "\u2026"; // cut at a line, not inside one
    }
    return shown;
}

std::string suggestedSaveName(const std::string& suggested) {
    std::string name = suggested;
    // Both '/' and '\' count as separators, so "..\x/a.txt" offers "a.txt".
    auto slash = name.find_last_of("/\\");
    if (slash != std::string::npos) {
        name.erase(0, slash + 1);
    }
    // Control bytes 0x00–0x1F and DEL are stripped. Bytes above 0x7F stay, so UTF-8 names survive.
    std::erase_if(name, [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
    // After the strip, an empty name or one of the directory names "." and ".." falls back to
    // "download".
    if (name.empty() || name == "." || name == "..") {
        return "download";
    }
    // File systems take at most 255 bytes a name: a longer one is cut in its stem,
    // between characters, and keeps a short extension.
    constexpr std::size_t longestName = 255;
    if (name.size() > longestName) {
        auto dot = name.rfind('.');
        // An extension is kept only when the dot is not the first byte and the extension, dot
        // included, is at most 16 bytes. A 300-byte "x…x.jpg" keeps ".jpg" and 251 bytes of stem.
        std::string extension =
            dot != std::string::npos && dot > 0 && name.size() - dot <= 16 ? name.substr(dot) : "";
        std::size_t cut = longestName - extension.size();
        // Stepping back over UTF-8 continuation bytes (10xxxxxx) leaves name[cut] at the start of
        // a character, so the cut never splits one.
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) {
            --cut;
        }
        name = name.substr(0, cut) + extension;
    }
    return name;
}

bool downloadIsComplete(std::optional<std::uint64_t> announcedLength, std::uint64_t received,
                        bool contentEncoded) {
    // No announced length, or an encoded body, counts as complete. Otherwise the received count
    // must match exactly: 900 received of 1000 announced is short.
    return !announcedLength || contentEncoded || received == *announcedLength;
}

std::string parentFolder(const std::string& path) {
    std::string trimmed = path;
    // Trailing slashes are dropped first, so "/a/b/" gives "/a". A bare name gives ".", and a file
    // at the root gives "/".
    while (trimmed.size() > 1 && trimmed.back() == '/') {
        trimmed.pop_back();
    }
    auto slash = trimmed.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : trimmed.substr(0, slash);
}

void DownloadDirectories::destinationChosen(DownloadId download,
                                            const std::optional<std::string>& destination) {
    if (destination) {
        // A second dialog for the same id replaces the entry, so only the latest folder is kept.
        folders_[download] = parentFolder(*destination);
    } else {
        folders_.erase(download);
    }
}

std::optional<std::string> DownloadDirectories::finished(DownloadId download) {
    auto found = folders_.find(download);
    if (found == folders_.end()) {
        return std::nullopt;
    }
    // The folder is moved out and erased, so a second finished call for the same id gets nothing.
    std::string folder = std::move(found->second);
    folders_.erase(found);
    return folder;
}

bool DownloadDirectories::failed(DownloadId download, bool cancelled) {
    folders_.erase(download);
    // The entry goes either way; a cancel is the only failure not reported.
    return !cancelled;
}

std::optional<std::string> DownloadDirectories::folderOf(DownloadId download) const {
    auto found = folders_.find(download);
    return found == folders_.end() ? std::nullopt : std::optional<std::string>(found->second);
}

} // namespace modaro::launcher
