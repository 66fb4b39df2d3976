#pragma once

#include <webkit/webkit.h>

namespace modaro::launcher {

class Launcher;

// The page's web process ended: the page is loaded again and the user told why it
// flashed blank, as the core's response says.
void recoverFromWebProcessEnd(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                              const Launcher& launcher);

} // namespace modaro::launcher
