/*
 * Recognises the application's start URL and decides what a batch of opened URLs does; every
 * comparison works on a lower-cased copy, so letter case never matters.
 */
#include "launcher/app/url_rule.hpp"

#include <algorithm>
#include <cctype>

namespace modaro::launcher {

namespace {

std::string lowerCased(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

} // namespace

bool isStartUrl(const std::string& url) {
    std::string lower = lowerCased(url);
    return lower == "nimbra-modaro://start" || lower == "nimbra-modaro://start/";
}

std::string openArgumentAsGiven(const std::string& argument) {
    if (isStartUrl(argument) || !lowerCased(argument).starts_with("nimbra-modaro:")) {
        return argument;
    }
    return "nimbra-modaro://not-the-start-address";
}

OpenedUrlsAction decideOpenedUrls(const std::vector<std::string>& urls, bool opening,
                                  bool hasMainWindow) {
    if (std::any_of(urls.begin(), urls.end(), isStartUrl)) {
        return OpenedUrlsAction::start;
    }
    // When no start is under way and no workbench window is open, a URL that is not the start
    // address makes the application quit rather than keep running with no window.
    if (!opening && !hasMainWindow) {
        return OpenedUrlsAction::quit;
    }
    return OpenedUrlsAction::ignore;
}

} // namespace modaro::launcher
