/*
 * Keeps whether card import is on under Launcher::cardImportKey, stored as the text "true" or
 * "false".
 */
#include "launcher/bridge/card_import_preference.hpp"

#include "launcher/app/launcher.hpp"

namespace modaro::launcher {

bool cardImportEnabledFrom(const std::optional<std::string>& stored) {
    // Only exactly "false" turns import off; an absent value or any other text counts as enabled.
    return stored != "false";
}

bool CardImportPreference::enabled() const {
    return cardImportEnabledFrom(store_.string(Launcher::cardImportKey));
}

void CardImportPreference::setEnabled(bool enabled) {
    store_.setString(Launcher::cardImportKey, enabled ? "true" : "false");
}

} // namespace modaro::launcher
