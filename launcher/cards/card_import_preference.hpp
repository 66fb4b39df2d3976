#pragma once

#include "launcher/app/appearance.hpp"

#include <optional>
#include <string>

namespace modaro::launcher {

// Whether camera cards are offered for import, kept under "ShowCameraCardImport".
// Stored as a key-file Boolean; nothing stored, or anything that is not a Boolean,
// reads as on.
bool cardImportEnabledFrom(const std::optional<std::string>& stored);

class CardImportPreference {
public:
    static constexpr const char* cardImportKey = "ShowCameraCardImport";

    explicit CardImportPreference(PreferenceStore& store) : store_(store) {}
    bool enabled() const;
    void setEnabled(bool enabled);

private:
    PreferenceStore& store_;
};

} // namespace modaro::launcher
