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

} // namespace

bool choiceFitsFilter(const FileChooserRequest& request, const std::string& path, bool isFolder) {
    if (isFolder || request.suffixes.empty()) {
        return true;
    }
    std::string name = path.substr(path.find_last_of('/') + 1);
    auto dot = name.find_last_of('.');
    if (dot == std::string::npos || dot == 0) {
        return false;
    }
    std::string suffix = lowered(name.substr(dot + 1));
    return std::ranges::any_of(
        request.suffixes, [&](const std::string& wanted) { return lowered(wanted) == suffix; });
}

} // namespace modaro::launcher
