/*
 * Wires the volume watcher into the queue and prompts the offer after each change that may add a
 * card; an unmount only shrinks the queue, so it starts no offer.
 */
#include "launcher/cards/camera_cards.hpp"

namespace modaro::launcher {

void CameraCards::start() {
    volumes_.watch([this](const std::string& root) { mounted(root); },
                   [this](const std::string& root) { unmounted(root); });
    queue_.queueMountedCameraCards();
}

void CameraCards::setEnabled(bool enabled) {
    if (queue_.setEnabled(enabled)) {
        offer_.showNextCameraCard();
    }
}

void CameraCards::mounted(const std::string& root) {
    queue_.mounted(root);
    offer_.showNextCameraCard();
}

} // namespace modaro::launcher
