/*
 * Checks a chosen path after the fact against a file chooser request's suffixes and content types,
 * comparing suffixes without regard to ASCII case.
 */
#include "launcher/cards/chooser_filter.hpp"

#include <algorithm>
#include <cctype>

namespace modaro::launcher {
namespace {

std::string lowered(std::string text) {
    std::ranges::transform(text, text.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

bool suffixFits(const std::vector<std::string>& suffixes, const std::string& path) {
    // npos + 1 wraps to zero, so a path without a slash is taken whole as the name.
    std::string name = path.substr(path.find_last_of('/') + 1);
    auto dot = name.find_last_of('.');
    // A name with no dot, or only a leading dot such as ".hidden", has no suffix and fails this
    // test.
    if (dot == std::string::npos || dot == 0) {
        return false;
    }
    std::string suffix = lowered(name.substr(dot + 1));
    return std::ranges::any_of(
        suffixes, [&](const std::string& wanted) { return lowered(wanted) == suffix; });
}

bool contentTypeFits(const std::vector<std::string>& patterns, const std::string& type) {
    return std::ranges::any_of(patterns, [&](const std::string& pattern) {
        if (pattern.ends_with("/*")) {
            return type.starts_with(pattern.substr(0, pattern.size() - 1));
        }
        return type == pattern;
    });
}

} // namespace

bool choiceFitsFilter(const FileChooserRequest& request, const std::string& path, bool isFolder,
                      const std::string& contentType) {
    if (isFolder || request.suffixes.empty()) {
        return true;
    }
    return suffixFits(request.suffixes, path) || contentTypeFits(request.contentTypes, contentType);
}

} // namespace modaro::launcher
