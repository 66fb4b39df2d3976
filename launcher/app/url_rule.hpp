#pragma once

#include <string>
#include <vector>

namespace modaro::launcher {

// Whether a URL handed to the application asks it to start the workbench. Only
// "nimbra-modaro://start", with or without the trailing slash GLib adds, in any
// letter case; a query or any other path does not count.
bool isStartUrl(const std::string& url);

// The command-line argument to hand GIO for one the user passed. GIO decodes and
// normalises a URL before the application sees it ("st%61rt", "start/.", "start//"
// all arrive as the start address), so a URL of the application's scheme that is not
// the start address exactly as written is replaced by one that can never become it.
// Anything else passes unchanged.
std::string openArgumentAsGiven(const std::string& argument);

enum class OpenedUrlsAction { start, quit, ignore };

// What a list of opened URLs asks for, given whether a start is under way or the
// workbench window is open (then a stray URL changes nothing).
OpenedUrlsAction decideOpenedUrls(const std::vector<std::string>& urls, bool opening,
                                  bool hasMainWindow);

} // namespace modaro::launcher
