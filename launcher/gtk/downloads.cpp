/*
 * Follows every download of WebKit's default network session from start to finish. onStarted holds
 * a reference and connects three handlers: decide-destination opens the save dialog and records
 * the chosen path on the download, failed marks it and may report the error, and finished either
 * removes a file that ended short or opens the folder DownloadDirectories returns, then drops the
 * handlers and the reference. Each step reports to DownloadDirectories by the download's id, and
 * the object data keys carry state from one signal to the next.
 */
#include "launcher/gtk/downloads.hpp"

#include "launcher/app/appearance.hpp"
#include "launcher/app/download_ending.hpp"
#include "launcher/app/navigation_policy.hpp"
#include "launcher/gtk/card_import_dialogs.hpp"
#include "launcher/gtk/file_choosers.hpp"
#include "launcher/gtk/open_url.hpp"
#include "launcher/gtk/save_dialog.hpp"
#include "launcher/gtk/web_view_window.hpp"
#include "launcher/gtk/window_shell.hpp"

#include <glib/gstdio.h>
#include <libsoup/soup.h>

namespace modaro::launcher {
namespace {

// The download's destination while it runs, so that a download cut short can be
// taken away; and whether the engine reported it failed.
constexpr const char* destinationKey = "modaro-download-destination";
constexpr const char* failedKey = "modaro-download-failed";

// Gathers what endedShort judges: whether failed was seen, whether a destination was set, the
// bytes received, and the announced length and Content-Encoding when there is a response.
FinishedDownload factsOf(WebKitDownload* download) {
    FinishedDownload facts;
    facts.failed = g_object_get_data(G_OBJECT(download), failedKey) != nullptr;
    facts.hasDestination = g_object_get_data(G_OBJECT(download), destinationKey) != nullptr;
    facts.received = webkit_download_get_received_data_length(download);
    WebKitURIResponse* response = webkit_download_get_response(download);
    facts.hasResponse = response != nullptr;
    // Without a response the length and encoding stay at their defaults.
    if (!response) {
        return facts;
    }
    // The engine says 0 for a length the response did not announce.
    if (guint64 length = webkit_uri_response_get_content_length(response); length > 0) {
        facts.announcedLength = length;
    }
    if (SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response)) {
        if (const char* encoding = soup_message_headers_get_one(headers, "Content-Encoding")) {
            facts.contentEncoding = encoding;
        }
    }
    return facts;
}

// The user's download folder when GLib knows one; saveDialogFolder chooses among it, the home
// folder and the directory test it is given.
std::string downloadFolder() {
    const char* configured = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
    return saveDialogFolder(
        configured ? std::optional<std::string>(configured) : std::nullopt, g_get_home_dir(),
        [](const std::string& path) { return g_file_test(path.c_str(), G_FILE_TEST_IS_DIR) != 0; });
}

} // namespace

Downloads::Downloads(WindowShell& windows, const Appearance& look, DownloadDirectories& folders)
    : windows_(windows), look_(look), folders_(folders) {
    // The handler id is kept so the destructor disconnects exactly this handler from the shared
    // session.
    started_ = g_signal_connect(webkit_network_session_get_default(), "download-started",
                                G_CALLBACK(onStarted), this);
}

Downloads::~Downloads() {
    g_signal_handler_disconnect(webkit_network_session_get_default(), started_);
}

GtkWindow* Downloads::dialogParent() const {
    // An application window in front takes the dialog; with none active, the workbench window,
    // which may also be null.
    if (GtkWindow* active = gtk_application_get_active_window(windows_.application())) {
        return active;
    }
    return windows_.mainWindow();
}

void Downloads::onStarted(WebKitNetworkSession*, WebKitDownload* download, gpointer data) {
    // Held until it has finished (finished also follows a failure).
    g_object_ref(download);
    g_signal_connect(download, "decide-destination", G_CALLBACK(onDecideDestination), data);
    g_signal_connect(download, "failed", G_CALLBACK(onFailed), data);
    g_signal_connect(download, "finished", G_CALLBACK(onFinished), data);
}

gboolean Downloads::onDecideDestination(WebKitDownload* download, const char* suggested,
                                        gpointer data) {
    auto* self = static_cast<Downloads*>(data);
    const Appearance& look = self->look_;
    // A second reference for the dialog's lifetime, released in its callback, so the download
    // outlives an answer that comes later.
    g_object_ref(download);
    showSaveDialog(self->dialogParent(),
                   {.title = look.localized("存储下载的文件", "Save Downloaded File"),
                    .acceptLabel = look.localized("存储", "Save"),
                    .cancelLabel = look.localized("取消", "Cancel")},
                   downloadFolder(), suggestedSaveName(suggested ? suggested : ""),
                   [self, download](std::optional<std::string> destination) {
                       self->folders_.destinationChosen(idOf(download), destination);
                       if (destination) {
                           // The save dialog has asked before replacing a file.
                           webkit_download_set_allow_overwrite(download, TRUE);
                           g_object_set_data_full(G_OBJECT(download), destinationKey,
                                                  g_strdup(destination->c_str()), g_free);
                           webkit_download_set_destination(download, destination->c_str());
                       } else {
                           // Declining the dialog cancels the download; the failed signal that
                           // follows carries the cancelled-by-user code.
                           webkit_download_cancel(download);
                       }
                       g_object_unref(download);
                   });
    // TRUE tells WebKit the destination is being decided here, so it waits for the callback to set
    // it or cancel.
    return TRUE;
}

void Downloads::reportFailure(const std::string& informative) {
    GtkWindow* parent = dialogParent();
    GtkWindow* alert =
        showQuestion(parent, look_.localized("无法保存文件", "Could Not Save File"), informative,
                     {look_.localized("好", "OK")}, GTK_MESSAGE_WARNING, [](int) {});
    // With no parent window the alert stands alone and no sheet is recorded.
    if (parent) {
        attachSheet(parent, alert);
    }
}

void Downloads::onFailed(WebKitDownload* download, GError* error, gpointer data) {
    auto* self = static_cast<Downloads*>(data);
    // The engine has removed what it wrote; the finish that follows shows nothing.
    g_object_set_data(G_OBJECT(download), failedKey, GINT_TO_POINTER(1));
    bool cancelled =
        g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER);
    // The alert appears only when DownloadDirectories returns true for this id and cancelled flag;
    // a null error leaves the informative text empty.
    if (self->folders_.failed(idOf(download), cancelled)) {
        self->reportFailure(error ? error->message : "");
    }
}

void Downloads::onFinished(WebKitDownload* download, gpointer data) {
    auto* self = static_cast<Downloads*>(data);
    DownloadDirectories& downloads = self->folders_;
    // A download cut short, as endedShort judges the facts, loses its partial file, is reported to
    // DownloadDirectories as failed but not cancelled, and gets its own alert.
    if (endedShort(factsOf(download))) {
        g_unlink(static_cast<const char*>(g_object_get_data(G_OBJECT(download), destinationKey)));
        downloads.failed(idOf(download), false);
        self->reportFailure(self->look_.localized(
            "下载在完成之前中断了，不完整的文件已删除。",
            "The download ended before it was complete; the partial file was removed."));
    } else if (auto folder = downloads.finished(idOf(download))) {
        openPath(*folder);
    }
    // Finished is the last signal: the handlers go, then the reference taken in onStarted.
    g_signal_handlers_disconnect_by_data(download, data);
    g_object_unref(download);
}

} // namespace modaro::launcher
