/*
 * Reads and writes the card import setting as the text "true" or "false"; only an exact stored
 * "false" turns it off.
 */
#include "launcher/cards/card_import_preference.hpp"

namespace modaro::launcher {

bool cardImportEnabledFrom(const std::optional<std::string>& stored) {
    return stored != "false";
}

bool CardImportPreference::enabled() const {
    return cardImportEnabledFrom(store_.string(cardImportKey));
}

void CardImportPreference::setEnabled(bool enabled) {
    store_.setString(cardImportKey, enabled ? "true" : "false");
}

} // namespace modaro::launcher
