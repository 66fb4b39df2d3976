/*
 * Finds the application bundle from the running program's path and reads single text entries from
 * its JSON description. ofRunningProgram resolves /proc/self/exe and passes the file to ofProgram,
 * which goes up two levels: from bin/ to the bundle folder, so /opt/app/bin/tool gives /opt/app.
 * infoValue reads the whole file into memory, then infoValueFromText parses it without exceptions.
 * Malformed text becomes a discarded value that is not an object, so every failure reads as
 * std::nullopt.
 */
#include "common/bundle.hpp"

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <system_error>

namespace modaro {

Bundle Bundle::ofProgram(const std::filesystem::path& program) {
    return Bundle{program.parent_path().parent_path()};
}

Bundle Bundle::ofRunningProgram() {
    std::error_code error;
    auto program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        // Without /proc the bundle cannot be located; an empty folder makes every
        // resource look absent, which the callers already handle.
        return Bundle{};
    }
    return ofProgram(program);
}

std::optional<std::string> infoValueFromText(const std::string& infoText, const std::string& key) {
    auto info = nlohmann::json::parse(infoText, nullptr, /*allow_exceptions=*/false);
    if (!info.is_object()) {
        return std::nullopt;
    }
    auto entry = info.find(key);
    if (entry == info.end() || !entry->is_string()) {
        return std::nullopt;
    }
    return entry->get<std::string>();
}

std::optional<std::string> infoValue(const std::filesystem::path& infoFile,
                                     const std::string& key) {
    std::ifstream in(infoFile, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::ostringstream text;
    text << in.rdbuf();
    return infoValueFromText(text.str(), key);
}

} // namespace modaro
