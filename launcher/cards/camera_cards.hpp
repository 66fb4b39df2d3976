#pragma once

#include "launcher/cards/camera_card_queue.hpp"
#include "launcher/cards/card_offer.hpp"

namespace modaro::launcher {

// Camera card import as a whole: the queue kept in step with the system's volumes,
// the preference, and the offers.
class CameraCards {
public:
    CameraCards(VolumeSource& volumes, PreferenceStore& store, WorkbenchPage& page,
                ImportDialogs& dialogs, Localizer localized)
        : volumes_(volumes), queue_(volumes, store),
          offer_(queue_, page, dialogs, std::move(localized)) {}

    // At launch: follows mounts and unmounts, then queues the cards already mounted.
    // No offer starts until something calls showNextCameraCard.
    void start();
    void showNextCameraCard() { offer_.showNextCameraCard(); }
    bool enabled() const { return queue_.enabled(); }
    // Stores the preference; turned on, the mounted cards are queued and offered.
    void setEnabled(bool enabled);

    void mounted(const std::string& root);
    void unmounted(const std::string& root) { queue_.unmounted(root); }

    const CameraCardQueue& queue() const { return queue_; }
    const CardOffer& offer() const { return offer_; }

private:
    VolumeSource& volumes_;
    CameraCardQueue queue_;
    CardOffer offer_;
};

} // namespace modaro::launcher
