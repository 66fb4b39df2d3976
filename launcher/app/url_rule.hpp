#pragma once

#include <string>
#include <vector>

namespace modaro::launcher {

// Whether a URL handed to the application asks it to start the workbench. Only
// "nimbra-modaro://start", with or without the trailing slash GLib adds, in any
// letter case; a query or any other path does not count.
bool isStartUrl(const std::string& url);

enum class OpenedUrlsAction { start, quit, ignore };

// What a list of opened URLs asks for, given whether a start is under way or the
// workbench window is open (then a stray URL changes nothing).
OpenedUrlsAction decideOpenedUrls(const std::vector<std::string>& urls, bool opening,
                                  bool hasMainWindow);

} // namespace modaro::launcher
