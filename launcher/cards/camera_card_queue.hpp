#pragma once

#include "launcher/cards/card_import_preference.hpp"
#include "launcher/cards/volumes.hpp"

#include <string>
#include <vector>

namespace modaro::launcher {

// What is at "DCIM" directly inside a volume root.
enum class DcimEntry { folder, file, missing };
DcimEntry dcimEntryAt(const std::string& root);

// Why a volume was or was not queued, in the order the card test asks.
enum class CardVerdict {
    queued,
    featureOff,
    unreadable,
    notLocal,
    noDcimFolder,
    fixed,
    alreadyQueued
};

// The camera cards waiting for their import offer, in the order they qualified,
// each once. A camera card is a local volume with a "DCIM" folder at its root that
// is removable or ejectable.
class CameraCardQueue {
public:
    CameraCardQueue(VolumeSource& volumes, PreferenceStore& store)
        : volumes_(volumes), preference_(store) {}

    // Absent or not a Boolean reads as on.
    bool enabled() const { return preference_.enabled(); }
    // Stores the preference. Turned off, the queue empties; turned on, every camera
    // card mounted now is queued again. Answers whether it is on now.
    bool setEnabled(bool enabled);

    // The card test for one volume root; a card that passes goes to the end.
    CardVerdict queueCameraCard(const std::string& root);
    // Queues the camera cards among the visible mounted volumes, in their order.
    void queueMountedCameraCards();
    // A mount: the card test. An unmount: the volume leaves the queue.
    void mounted(const std::string& root) { queueCameraCard(root); }
    void unmounted(const std::string& root);

    const std::vector<std::string>& pending() const { return pending_; }
    bool contains(const std::string& root) const;
    // Takes every entry equal to root out of the queue.
    void remove(const std::string& root);

private:
    VolumeSource& volumes_;
    CardImportPreference preference_;
    std::vector<std::string> pending_;
};

} // namespace modaro::launcher
