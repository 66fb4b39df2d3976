#pragma once

#include <webkit/webkit.h>

namespace modaro::launcher {

// A page's script dialog, as the core's page-dialog policy answers it: confirm()
// asks the user in a sheet on the page's window, its text cut to what fits.
void answerPageDialog(WebKitWebView* view, WebKitScriptDialog* dialog);

} // namespace modaro::launcher
