/*
 * Chooses the reaction when a page's web process ends: a crash or a memory overrun reloads the
 * page and tells the user in both languages, while an end caused by the application does nothing.
 */
#include "launcher/app/web_process.hpp"

namespace modaro::launcher {

WebProcessEndResponse respondToWebProcessEnd(WebProcessEnd end) {
    switch (end) {
    case WebProcessEnd::crashed:
        return {true, true, "页面意外停止，已重新载入。未保存的更改可能已丢失。",
                "The page stopped unexpectedly and has been reloaded. Changes not yet saved may "
                "have been lost."};
    case WebProcessEnd::exceededMemoryLimit:
        return {true, true, "页面占用的内存过多而停止，已重新载入。未保存的更改可能已丢失。",
                "The page stopped because it used too much memory and has been reloaded. Changes "
                "not yet saved may have been lost."};
    case WebProcessEnd::endedByApplication:
        break;
    }
    // The default response has reload and tell false and empty texts, so a process ended by the
    // application is left as it is.
    return {};
}

} // namespace modaro::launcher
