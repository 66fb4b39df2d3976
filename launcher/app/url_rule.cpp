#include "launcher/app/url_rule.hpp"

#include <algorithm>
#include <cctype>

namespace modaro::launcher {

bool isStartUrl(const std::string& url) {
    std::string lower = url;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower == "nimbra-modaro://start" || lower == "nimbra-modaro://start/";
}

OpenedUrlsAction decideOpenedUrls(const std::vector<std::string>& urls, bool opening,
                                  bool hasMainWindow) {
    if (std::any_of(urls.begin(), urls.end(), isStartUrl)) {
        return OpenedUrlsAction::start;
    }
    if (!opening && !hasMainWindow) {
        return OpenedUrlsAction::quit;
    }
    return OpenedUrlsAction::ignore;
}

} // namespace modaro::launcher
