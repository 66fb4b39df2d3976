#include "launcher/gtk/web_view_policy.hpp"

#include "launcher/app/navigation_policy.hpp"
#include "launcher/app/page_scripts.hpp"
#include "launcher/app/web_process.hpp"
#include "launcher/app/window_geometry.hpp"
#include "launcher/composition/launcher.hpp"
#include "launcher/gtk/card_import_dialogs.hpp"
#include "launcher/gtk/file_choosers.hpp"
#include "launcher/gtk/window_shell.hpp"
#include "launcher/gtk/workbench_window.hpp"

#include <cstring>
#include <glib/gstdio.h>
#include <libsoup/soup.h>
#include <string>

namespace modaro::launcher {
namespace {

constexpr int firstButton = 1000;

std::uintptr_t idOf(const void* object) {
    return reinterpret_cast<std::uintptr_t>(object);
}

GtkWindow* windowOf(WebKitWebView* view) {
    GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(view));
    return root && GTK_IS_WINDOW(root) ? GTK_WINDOW(root) : nullptr;
}

std::optional<std::string> shownUrl(WebKitWebView* view) {
    const char* uri = webkit_web_view_get_uri(view);
    return uri && *uri ? std::optional<std::string>(uri) : std::nullopt;
}

// A frame name that still means the view's own top document.
bool namesTopDocument(const char* frame) {
    return !frame || !*frame || std::strcmp(frame, "_self") == 0 || std::strcmp(frame, "_top") == 0;
}

NavigationAction actionOf(WebKitNavigationAction* action) {
    NavigationAction facts;
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
    if (uri && *uri) {
        facts.url = uri;
    }
    facts.linkActivated =
        webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED;
    facts.targetsMainFrame = namesTopDocument(webkit_navigation_action_get_frame_name(action));
    // WebKitGTK has no "should download" flag: an <a download> becomes a download by itself.
    facts.shouldDownload = false;
    return facts;
}

void applyAnswer(WebKitPolicyDecision* decision, PolicyAnswer answer) {
    switch (answer) {
    case PolicyAnswer::allow:
        webkit_policy_decision_use(decision);
        return;
    case PolicyAnswer::download:
        webkit_policy_decision_download(decision);
        return;
    case PolicyAnswer::cancel:
        webkit_policy_decision_ignore(decision);
        return;
    }
}

void openFolder(const std::string& folder) {
    GCharPtr uri(g_filename_to_uri(folder.c_str(), nullptr, nullptr));
    if (!uri) {
        return;
    }
    g_app_info_launch_default_for_uri_async(
        uri.get(), nullptr, nullptr,
        [](GObject*, GAsyncResult* result, gpointer) {
            GError* raw = nullptr;
            g_app_info_launch_default_for_uri_finish(result, &raw);
            GErrorPtr error(raw);
            if (error) {
                g_warning("Could not show the download folder: %s", error->message);
            }
        },
        nullptr);
}

// The save dialog for a download; done gets the chosen path or none, once.
struct PendingSave {
    std::function<void(std::optional<std::string>)> done;
};

void showSaveDialog(GtkWindow* parent, const std::string& title, const std::string& name,
                    const std::string& acceptLabel, const std::string& cancelLabel,
                    std::function<void(std::optional<std::string>)> done) {
    GtkWidget* dialog = gtk_file_chooser_dialog_new(
        title.c_str(), parent, GTK_FILE_CHOOSER_ACTION_SAVE, cancelLabel.c_str(),
        GTK_RESPONSE_CANCEL, acceptLabel.c_str(), GTK_RESPONSE_ACCEPT, nullptr);
    GtkWindow* window = GTK_WINDOW(dialog);
    gtk_window_set_modal(window, TRUE);
    gtk_window_set_destroy_with_parent(window, TRUE);
    gtk_window_set_default_size(window, 900, 600);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
    // GTK 4's save chooser asks before it replaces an existing file.
    gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(dialog), name.c_str());
    auto* pending = new PendingSave{std::move(done)};
    g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkDialog* d, int response, gpointer data) {
                         std::optional<std::string> path;
                         if (response == GTK_RESPONSE_ACCEPT) {
                             auto file = GObjectPtr<GFile>::adopt(
                                 gtk_file_chooser_get_file(GTK_FILE_CHOOSER(d)));
                             GCharPtr chosen(file ? g_file_get_path(file.get()) : nullptr);
                             if (chosen) {
                                 path = chosen.get();
                             }
                         }
                         auto done = std::exchange(static_cast<PendingSave*>(data)->done, nullptr);
                         detachSheet(GTK_WINDOW(d));
                         gtk_window_destroy(GTK_WINDOW(d));
                         if (done) {
                             done(std::move(path));
                         }
                     }),
                     pending);
    g_signal_connect_data(
        dialog, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
            if (auto done = std::exchange(static_cast<PendingSave*>(data)->done, nullptr)) {
                done(std::nullopt);
            }
        }),
        pending, [](gpointer data, GClosure*) { delete static_cast<PendingSave*>(data); },
        GConnectFlags{});
    if (parent) {
        attachSheet(parent, window);
    }
    gtk_window_present(window);
}

// The download's destination while it runs, so that a download cut short can be
// taken away; and whether the engine reported it failed.
constexpr const char* destinationKey = "modaro-download-destination";
constexpr const char* failedKey = "modaro-download-failed";

bool isComplete(WebKitDownload* download) {
    WebKitURIResponse* response = webkit_download_get_response(download);
    if (!response) {
        return true;
    }
    std::optional<std::uint64_t> announced;
    if (guint64 length = webkit_uri_response_get_content_length(response); length > 0) {
        announced = length;
    }
    bool encoded = false;
    if (SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response)) {
        const char* encoding = soup_message_headers_get_one(headers, "Content-Encoding");
        encoded = encoding && g_ascii_strcasecmp(encoding, "identity") != 0;
    }
    return downloadIsComplete(announced, webkit_download_get_received_data_length(download),
                              encoded);
}

} // namespace

std::vector<GtkWindow*> previewWindows(GtkApplication* application) {
    std::vector<GtkWindow*> previews;
    for (GList* item = application ? gtk_application_get_windows(application) : nullptr; item;
         item = item->next) {
        auto* window = GTK_WINDOW(item->data);
        if (g_object_get_data(G_OBJECT(window), previewWindowKey)) {
            previews.push_back(window);
        }
    }
    return previews;
}

WebViewPolicy::WebViewPolicy(WindowShell& windows, Launcher& launcher)
    : windows_(windows), launcher_(launcher) {
    downloadStarted_ = g_signal_connect(webkit_network_session_get_default(), "download-started",
                                        G_CALLBACK(onDownloadStarted), this);
}

WebViewPolicy::~WebViewPolicy() {
    g_signal_handler_disconnect(webkit_network_session_get_default(), downloadStarted_);
    for (auto& slot : views_) {
        if (*slot) {
            g_signal_handlers_disconnect_by_data(*slot, this);
            g_object_remove_weak_pointer(G_OBJECT(*slot), reinterpret_cast<gpointer*>(slot.get()));
        }
    }
    for (GtkWindow* preview : previewWindows(windows_.application())) {
        g_signal_handlers_disconnect_by_data(preview, this);
    }
}

void WebViewPolicy::follow(WebKitWebView* view) {
    std::erase_if(views_, [](const auto& slot) { return *slot == nullptr; });
    auto slot = std::make_unique<WebKitWebView*>(view);
    g_object_add_weak_pointer(G_OBJECT(view), reinterpret_cast<gpointer*>(slot.get()));
    views_.push_back(std::move(slot));
    g_signal_connect(view, "decide-policy", G_CALLBACK(onDecidePolicy), this);
    g_signal_connect(view, "create", G_CALLBACK(onCreate), this);
    g_signal_connect(view, "run-file-chooser", G_CALLBACK(onRunFileChooser), this);
    g_signal_connect(view, "script-dialog", G_CALLBACK(onScriptDialog), this);
    g_signal_connect(view, "web-process-terminated", G_CALLBACK(onWebProcessTerminated), this);
}

bool WebViewPolicy::isPreviewView(WebKitWebView* view) const {
    GtkWindow* window = windowOf(view);
    return window && launcher_.previews().isPreview(idOf(window));
}

GtkWindow* WebViewPolicy::dialogParent() const {
    if (GtkWindow* active = gtk_application_get_active_window(windows_.application())) {
        return active;
    }
    return windows_.mainWindow();
}

void WebViewPolicy::openInBrowser(const std::string& url, GtkWindow* parent) {
    gtk_show_uri_full(
        parent, url.c_str(), GDK_CURRENT_TIME, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer) {
            GError* raw = nullptr;
            gtk_show_uri_full_finish(GTK_WINDOW(source), result, &raw);
            GErrorPtr error(raw);
            if (error) {
                g_warning("Could not open the link in the browser: %s", error->message);
            }
        },
        nullptr);
}

gboolean WebViewPolicy::onDecidePolicy(WebKitWebView* view, WebKitPolicyDecision* decision,
                                       WebKitPolicyDecisionType type, gpointer data) {
    auto* self = static_cast<WebViewPolicy*>(data);
    switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION:
        self->decideAction(view, WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        return TRUE;
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
        // The create signal that follows decides what the new window becomes.
        webkit_policy_decision_use(decision);
        return TRUE;
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE: {
        auto* responseDecision = WEBKIT_RESPONSE_POLICY_DECISION(decision);
        WebKitURIResponse* response =
            webkit_response_policy_decision_get_response(responseDecision);
        NavigationResponse facts;
        SoupMessageHeaders* headers =
            response ? webkit_uri_response_get_http_headers(response) : nullptr;
        if (const char* value =
                headers ? soup_message_headers_get_one(headers, "Content-Disposition") : nullptr) {
            facts.contentDisposition = value;
        }
        facts.canShowType =
            webkit_response_policy_decision_is_mime_type_supported(responseDecision);
        applyAnswer(decision, decideNavigationResponse(facts));
        return TRUE;
    }
    }
    return FALSE;
}

void WebViewPolicy::decideAction(WebKitWebView* view, WebKitNavigationPolicyDecision* decision) {
    NavigationAction action =
        actionOf(webkit_navigation_policy_decision_get_navigation_action(decision));
    NavigationSource source{.shownUrl = shownUrl(view),
                            .inPreviewWindow = isPreviewView(view),
                            .mainWindowOpen = windows_.mainWindow() != nullptr};
    NavigationDecision verdict = decideNavigationAction(action, source, launcher_.workbench());
    applyAnswer(WEBKIT_POLICY_DECISION(decision), verdict.answer);
    if (verdict.openInBrowser) {
        openInBrowser(*action.url, windowOf(view));
    }
    if (verdict.closePreviewForWorkbench) {
        // Closed once the view has finished asking: closing destroys the view.
        auto* weakWindow = new GWeakRef;
        g_weak_ref_init(weakWindow, windowOf(view));
        g_idle_add_once(
            [](gpointer data) {
                auto* ref = static_cast<GWeakRef*>(data);
                if (auto* window = static_cast<GtkWindow*>(g_weak_ref_get(ref))) {
                    gtk_window_close(window);
                    g_object_unref(window);
                }
                g_weak_ref_clear(ref);
                delete ref;
            },
            weakWindow);
        windows_.presentMainWindow();
    }
}

GtkWidget* WebViewPolicy::onCreate(WebKitWebView* opener, WebKitNavigationAction* action,
                                   gpointer data) {
    return static_cast<WebViewPolicy*>(data)->openPreview(opener, action);
}

GtkWidget* WebViewPolicy::openPreview(WebKitWebView* opener, WebKitNavigationAction* action) {
    NavigationAction facts = actionOf(action);
    NewWindowDecision verdict = decideNewWindow(facts, launcher_.workbench());
    if (verdict.openInBrowser) {
        openInBrowser(*facts.url, windowOf(opener));
    }
    if (!verdict.previewTitle) {
        return nullptr;
    }
    // A view of its own, not one the engine relates to the opener: a related view
    // takes the opener's content manager, message handlers included, whatever it is
    // given, and the bridge trusts no preview. So the engine's new window is refused
    // (the page's window.open answers null) and the preview loads the request itself.
    // The page still learns the system appearance as the workbench page does.
    auto manager = GObjectPtr<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
    std::string appearance = initialAppearanceScript(launcher_.appearance().systemIsDark());
    WebKitUserScript* script =
        webkit_user_script_new(appearance.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(manager.get(), script);
    webkit_user_script_unref(script);
    auto* view =
        WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", manager.get(),
                                     "settings", webkit_web_view_get_settings(opener), nullptr));
    follow(view);
    GtkWindow* window = makeWindow(windows_.application(), GTK_WIDGET(view), *verdict.previewTitle,
                                   previewWindowRequest, launcher_.darkTitlebar());
    g_object_set_data(G_OBJECT(window), previewWindowKey, GINT_TO_POINTER(1));
    GtkWindow* openerWindow = windowOf(opener);
    launcher_.previews().opened(idOf(window), idOf(openerWindow));
    g_signal_connect(window, "destroy", G_CALLBACK(onPreviewDestroyed), this);
    gtk_window_present(window);
    webkit_web_view_load_request(view, webkit_navigation_action_get_request(action));
    return nullptr;
}

void WebViewPolicy::onPreviewDestroyed(GtkWidget* window, gpointer data) {
    static_cast<WebViewPolicy*>(data)->launcher_.previews().closed(idOf(window));
}

gboolean WebViewPolicy::onRunFileChooser(WebKitWebView* view, WebKitFileChooserRequest* request,
                                         gpointer data) {
    auto* self = static_cast<WebViewPolicy*>(data);
    FileChooserRequest chooser;
    // WebKitGTK tells no folder input apart from a file input: files it is.
    chooser.select = FileChooserRequest::Select::files;
    chooser.multiple = webkit_file_chooser_request_get_select_multiple(request);
    if (const gchar* const* types = webkit_file_chooser_request_get_mime_types(request)) {
        for (; *types; ++types) {
            chooser.contentTypes.emplace_back(*types);
        }
    }
    chooser.title = self->launcher_.localized("选择文件", "Choose Files");
    chooser.acceptLabel = self->launcher_.localized("打开", "Open");
    chooser.cancelLabel = self->launcher_.localized("取消", "Cancel");
    g_object_ref(request);
    GtkWindow* window = windowOf(view);
    GtkWindow* sheet =
        showFileChooser(window, chooser, [request](std::optional<std::vector<std::string>> paths) {
            if (paths) {
                std::vector<const char*> list;
                for (const auto& path : *paths) {
                    list.push_back(path.c_str());
                }
                list.push_back(nullptr);
                webkit_file_chooser_request_select_files(request, list.data());
            } else {
                webkit_file_chooser_request_cancel(request);
            }
            g_object_unref(request);
        });
    if (window) {
        attachSheet(window, sheet);
    }
    return TRUE;
}

gboolean WebViewPolicy::onScriptDialog(WebKitWebView* view, WebKitScriptDialog* dialog, gpointer) {
    switch (webkit_script_dialog_get_dialog_type(dialog)) {
    case WEBKIT_SCRIPT_DIALOG_CONFIRM:
        break;
    case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM:
        // Leaving a page is never held up by it.
        webkit_script_dialog_confirm_set_confirmed(dialog, TRUE);
        return TRUE;
    case WEBKIT_SCRIPT_DIALOG_ALERT:
    case WEBKIT_SCRIPT_DIALOG_PROMPT:
        // Not answered: an alert shows nothing and a prompt returns nothing.
        return TRUE;
    }
    GtkWindow* window = windowOf(view);
    if (!window) {
        webkit_script_dialog_confirm_set_confirmed(dialog, FALSE);
        return TRUE;
    }
    webkit_script_dialog_ref(dialog);
    // Both buttons read the same in either language.
    GtkWindow* question = showQuestion(
        window, confirmMessageShown(webkit_script_dialog_get_message(dialog)), "", {"确定", "取消"},
        GTK_MESSAGE_QUESTION, [dialog](int response) {
            webkit_script_dialog_confirm_set_confirmed(dialog, response == firstButton);
            webkit_script_dialog_close(dialog);
            webkit_script_dialog_unref(dialog);
        });
    attachSheet(window, question);
    return TRUE;
}

void WebViewPolicy::onWebProcessTerminated(WebKitWebView* view,
                                           WebKitWebProcessTerminationReason reason,
                                           gpointer data) {
    auto* self = static_cast<WebViewPolicy*>(data);
    WebProcessEnd end = WebProcessEnd::endedByApplication;
    if (reason == WEBKIT_WEB_PROCESS_CRASHED) {
        end = WebProcessEnd::crashed;
    } else if (reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT) {
        end = WebProcessEnd::exceededMemoryLimit;
    }
    WebProcessEndResponse response = respondToWebProcessEnd(end);
    if (response.reload) {
        // A new web process takes the page up again, with the same content manager:
        // the bridge and its handlers come back with it.
        webkit_web_view_reload(view);
    }
    GtkWindow* window = windowOf(view);
    // One notice at a time: a page that keeps failing must not pile them up.
    if (response.tell && window && !hasAttachedSheet(window)) {
        GtkWindow* notice =
            showQuestion(window, self->launcher_.localized(response.chinese, response.english), "",
                         {self->launcher_.localized("好", "OK")}, GTK_MESSAGE_WARNING, [](int) {});
        attachSheet(window, notice);
    }
}

void WebViewPolicy::onDownloadStarted(WebKitNetworkSession*, WebKitDownload* download,
                                      gpointer data) {
    // Held until it has finished (finished also follows a failure).
    g_object_ref(download);
    g_signal_connect(download, "decide-destination", G_CALLBACK(onDecideDestination), data);
    g_signal_connect(download, "failed", G_CALLBACK(onDownloadFailed), data);
    g_signal_connect(download, "finished", G_CALLBACK(onDownloadFinished), data);
}

gboolean WebViewPolicy::onDecideDestination(WebKitDownload* download, const char* suggested,
                                            gpointer data) {
    auto* self = static_cast<WebViewPolicy*>(data);
    g_object_ref(download);
    showSaveDialog(
        self->dialogParent(), self->launcher_.localized("存储下载的文件", "Save Downloaded File"),
        suggestedSaveName(suggested ? suggested : ""), self->launcher_.localized("存储", "Save"),
        self->launcher_.localized("取消", "Cancel"),
        [self, download](std::optional<std::string> destination) {
            self->launcher_.downloadDirectories().destinationChosen(idOf(download), destination);
            if (destination) {
                // The save dialog has asked before replacing a file.
                webkit_download_set_allow_overwrite(download, TRUE);
                g_object_set_data_full(G_OBJECT(download), destinationKey,
                                       g_strdup(destination->c_str()), g_free);
                webkit_download_set_destination(download, destination->c_str());
            } else {
                webkit_download_cancel(download);
            }
            g_object_unref(download);
        });
    return TRUE;
}

void WebViewPolicy::reportFailedDownload(const std::string& informative) {
    GtkWindow* parent = dialogParent();
    GtkWindow* alert = showQuestion(
        parent, launcher_.localized("无法保存文件", "Could Not Save File"), informative,
        {launcher_.localized("好", "OK")}, GTK_MESSAGE_WARNING, [](int) {});
    if (parent) {
        attachSheet(parent, alert);
    }
}

void WebViewPolicy::onDownloadFailed(WebKitDownload* download, GError* error, gpointer data) {
    auto* self = static_cast<WebViewPolicy*>(data);
    // The engine has removed what it wrote; the finish that follows shows nothing.
    g_object_set_data(G_OBJECT(download), failedKey, GINT_TO_POINTER(1));
    bool cancelled =
        g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER);
    if (self->launcher_.downloadDirectories().failed(idOf(download), cancelled)) {
        self->reportFailedDownload(error ? error->message : "");
    }
}

void WebViewPolicy::onDownloadFinished(WebKitDownload* download, gpointer data) {
    auto* self = static_cast<WebViewPolicy*>(data);
    DownloadDirectories& downloads = self->launcher_.downloadDirectories();
    auto* destination =
        static_cast<const char*>(g_object_get_data(G_OBJECT(download), destinationKey));
    bool failed = g_object_get_data(G_OBJECT(download), failedKey) != nullptr;
    if (!failed && destination && !isComplete(download)) {
        // Cut short, yet reported finished: a partial file must not pass for the file.
        g_unlink(destination);
        downloads.failed(idOf(download), false);
        self->reportFailedDownload(self->launcher_.localized(
            "下载在完成之前中断了，不完整的文件已删除。",
            "The download ended before it was complete; the partial file was removed."));
    } else if (auto folder = downloads.finished(idOf(download))) {
        openFolder(*folder);
    }
    g_signal_handlers_disconnect_by_data(download, data);
    g_object_unref(download);
}

} // namespace modaro::launcher
