#pragma once

#include <string>

namespace modaro::launcher {

// Why the engine's web process of a page ended.
enum class WebProcessEnd { crashed, exceededMemoryLimit, endedByApplication };

// What follows: the page is shown again, and the user is told why it flashed blank,
// unless the application ended the process itself.
struct WebProcessEndResponse {
    bool reload = false;
    bool tell = false;
    std::string chinese;
    std::string english;
};

WebProcessEndResponse respondToWebProcessEnd(WebProcessEnd end);

} // namespace modaro::launcher
