#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace modaro {

// The application bundle: bin/ holds the programs, resources/ their resources and
// resources/Info.json the bundle description.
struct Bundle {
    std::filesystem::path folder;

    std::filesystem::path binFolder() const { return folder / "bin"; }
    std::filesystem::path resourcesFolder() const { return folder / "resources"; }
    std::filesystem::path infoFile() const { return resourcesFolder() / "Info.json"; }

    // The bundle that holds the running program (found from /proc/self/exe).
    static Bundle ofRunningProgram();
    // The bundle that holds the given program file (its folder's parent).
    static Bundle ofProgram(const std::filesystem::path& program);
};

// Reads one entry of a bundle description. A missing file, a malformed file, a
// missing key or a value that is not text all read as absent.
std::optional<std::string> infoValue(const std::filesystem::path& infoFile, const std::string& key);
// The same over the description's text, for tests and callers that read it once.
std::optional<std::string> infoValueFromText(const std::string& infoText, const std::string& key);

} // namespace modaro
