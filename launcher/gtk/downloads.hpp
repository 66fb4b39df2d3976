#pragma once

#include <gtk/gtk.h>
#include <string>
#include <webkit/webkit.h>

namespace modaro::launcher {

class Appearance;
class DownloadDirectories;
class WindowShell;

// Every download of the default network session: saved where the user chooses in
// the save dialog, its folder shown when done, a failure reported, and a file cut
// short taken away.
class Downloads {
public:
    Downloads(WindowShell& windows, const Appearance& look, DownloadDirectories& folders);
    ~Downloads();
    Downloads(const Downloads&) = delete;
    Downloads& operator=(const Downloads&) = delete;

private:
    static void onStarted(WebKitNetworkSession* session, WebKitDownload* download, gpointer self);
    static gboolean onDecideDestination(WebKitDownload* download, const char* suggested,
                                        gpointer self);
    static void onFailed(WebKitDownload* download, GError* error, gpointer self);
    static void onFinished(WebKitDownload* download, gpointer self);

    // The window for a download's dialogs: the active one, else the workbench window.
    GtkWindow* dialogParent() const;
    void reportFailure(const std::string& informative);

    WindowShell& windows_;
    const Appearance& look_;
    DownloadDirectories& folders_;
    gulong started_ = 0;
};

} // namespace modaro::launcher
