#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace modaro {

// Per-user preferences of one program, kept as a key file at
// $XDG_CONFIG_HOME/<bundle id>/preferences.ini. Keys keep the names the programs
// have always used ("WorkbenchAppearancePreference", "PhotoPrinter", ...).
class Preferences {
public:
    // The preference file of the program with this bundle identifier.
    static std::filesystem::path fileFor(const std::string& bundleId);

    explicit Preferences(std::filesystem::path file);

    // The stored text, or nothing when the key (or the whole file) is absent or cannot
    // be read. Lines of a damaged file that cannot be read are skipped, not the file.
    std::optional<std::string> string(const std::string& key) const;
    // Stores the text and writes the file at once (atomically), keeping every other
    // key and, as comments, the lines that could not be read. Returns false when the
    // file cannot be written, or exists but cannot be read (it is then left alone);
    // the stored value is then unchanged on disk.
    bool setString(const std::string& key, const std::string& value);

private:
    std::filesystem::path file_;
};

} // namespace modaro
