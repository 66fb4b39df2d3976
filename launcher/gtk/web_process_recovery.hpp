#pragma once

#include <webkit/webkit.h>

namespace modaro::launcher {

class Appearance;

// The page's web process ended: the page is loaded again and the user told why it
// flashed blank, as the core's response says.
void recoverFromWebProcessEnd(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                              const Appearance& look);

} // namespace modaro::launcher
