#include "picker/path_list.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>

namespace modaro::picker {

std::optional<std::vector<std::string>> parsePathList(std::string_view text) {
    const auto json = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (!json.is_array()) {
        return std::nullopt;
    }
    std::vector<std::string> paths;
    paths.reserve(json.size());
    for (const auto& element : json) {
        if (!element.is_string()) {
            return std::nullopt;
        }
        paths.push_back(element.get<std::string>());
    }
    return paths;
}

std::optional<std::vector<std::string>> parsePathsToWrite(std::string_view text) {
    auto paths = parsePathList(text);
    if (!paths || paths->empty()) {
        return std::nullopt;
    }
    // A file path can hold neither nothing nor a NUL byte; either would put a different
    // file (the working folder, a truncated name) on the clipboard than the one asked for.
    const bool unusable = std::any_of(paths->begin(), paths->end(), [](const std::string& p) {
        return p.empty() || p.find('\0') != std::string::npos;
    });
    if (unusable) {
        return std::nullopt;
    }
    return paths;
}

std::optional<std::string> encodePathList(const std::vector<std::string>& paths) {
    std::string compact;
    try {
        compact = nlohmann::json(paths).dump();
    } catch (const nlohmann::json::type_error&) {
        return std::nullopt; // a path that is not UTF-8 cannot be written as JSON text
    }
    // Outside strings a compact array of strings holds no "/", so every one is in a path.
    std::string escaped;
    escaped.reserve(compact.size() + 16);
    for (char c : compact) {
        if (c == '/') {
            escaped += '\\';
        }
        escaped += c;
    }
    return escaped;
}

} // namespace modaro::picker
