#pragma once

#include <string>

namespace modaro::launcher {

// The one way the launcher hands a URL to the desktop (browser, file manager, mail
// client): the default handler for its scheme, with the display's launch context.
// A failure is only logged: a desktop without a handler shows nothing.
void openUrl(const std::string& url);

// A local folder or file, in the file manager.
void openPath(const std::string& path);

} // namespace modaro::launcher
