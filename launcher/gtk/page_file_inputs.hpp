#pragma once

#include <webkit/webkit.h>

namespace modaro::launcher {

class Appearance;

// A page's file input: the file chooser as a sheet on the page's window, and the
// chosen files (or a cancel) handed back to the page.
void showPageFileInput(WebKitWebView* view, WebKitFileChooserRequest* request,
                       const Appearance& look);

} // namespace modaro::launcher
