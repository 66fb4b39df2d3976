/*
 * Decides which mounted volumes are camera cards and keeps them in a first-come queue without
 * duplicates. Each root from the system is first reduced to a canonical absolute path so the same
 * volume always compares equal. The volume source supplies its flags, and the filesystem tells
 * whether DCIM is a folder. The stored preference gates every addition, and turning it off empties
 * the queue.
 */
#include "launcher/cards/camera_card_queue.hpp"

#include <algorithm>
#include <filesystem>

namespace modaro::launcher {

// Resolves "." and ".." and collapses repeated slashes purely as text, without touching the
// filesystem; for example "/Volumes//CARD/./x/.." gives "/Volumes/CARD", and a ".." at the top
// stays at the root. A relative or empty path gives none.
std::optional<std::string> normalizedVolumeRoot(std::string_view path) {
    if (path.empty() || path.front() != '/') {
        return std::nullopt;
    }
    std::vector<std::string_view> segments;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos) {
            end = path.size();
        }
        std::string_view segment = path.substr(start, end - start);
        if (segment == "..") {
            if (!segments.empty()) {
                segments.pop_back();
            }
        } else if (!segment.empty() && segment != ".") {
            segments.push_back(segment);
        }
        start = end + 1;
    }
    std::string root;
    for (auto segment : segments) {
        root += '/';
        root += segment;
    }
    // Only the root itself leaves no segments, so it comes back as "/" rather than as empty text.
    return root.empty() ? "/" : root;
}

DcimEntry dcimEntryAt(const std::string& root) {
    std::error_code error;
    // Followed like any path the user opens: a link to a folder is a folder.
    auto status = std::filesystem::status(std::filesystem::path(root) / "DCIM", error);
    if (error || !std::filesystem::exists(status)) {
        return DcimEntry::missing;
    }
    return std::filesystem::is_directory(status) ? DcimEntry::folder : DcimEntry::file;
}

bool CameraCardQueue::setEnabled(bool enabled) {
    preference_.setEnabled(enabled);
    if (preference_.enabled()) {
        queueMountedCameraCards();
        return true;
    }
    pending_.clear();
    return false;
}

CardVerdict CameraCardQueue::queueCameraCard(const std::string& given) {
    if (!enabled()) {
        return CardVerdict::featureOff;
    }
    auto root = normalizedVolumeRoot(given);
    auto flags = root ? volumes_.flags(*root) : std::nullopt;
    if (!flags) {
        return CardVerdict::unreadable;
    }
    // A network volume's folders are never looked at.
    if (!flags->local) {
        return CardVerdict::notLocal;
    }
    // Checked before the removable flags, so a fixed disk without DCIM reports noDcimFolder, not
    // fixed.
    if (dcimEntryAt(*root) != DcimEntry::folder) {
        return CardVerdict::noDcimFolder;
    }
    if (!flags->removable && !flags->ejectable) {
        return CardVerdict::fixed;
    }
    if (contains(*root)) {
        return CardVerdict::alreadyQueued;
    }
    pending_.push_back(*root);
    return CardVerdict::queued;
}

void CameraCardQueue::queueMountedCameraCards() {
    if (!enabled()) {
        return;
    }
    for (const auto& root : volumes_.visibleVolumes()) {
        queueCameraCard(root);
    }
}

void CameraCardQueue::unmounted(const std::string& given) {
    if (auto root = normalizedVolumeRoot(given)) {
        remove(*root);
    }
}

bool CameraCardQueue::contains(const std::string& root) const {
    return std::find(pending_.begin(), pending_.end(), root) != pending_.end();
}

void CameraCardQueue::remove(const std::string& root) {
    pending_.erase(std::remove(pending_.begin(), pending_.end(), root), pending_.end());
}

} // namespace modaro::launcher
