/*
 * Runs the launcher as a GtkApplication and carries out the Launcher's start-up decisions on real
 * windows. The constructor only wires GApplication's startup, activate and open signals. On
 * startup it installs the style, takes a hold so the application lives with no window, then builds
 * the Launcher from the bundle, user folders, environment and saved theme and language, and starts
 * it. Later activations become reopen requests, and opened files become URL lists. The workbench
 * window gets a web view whose content manager registers the page's message names in an isolated
 * script world; presenting it releases the start hold, after which closing the last window ends
 * the run.
 */
#include "launcher/platform/launcher_application.hpp"

#include "common/bundle.hpp"
#include "launcher/app/identity.hpp"
#include "launcher/app/window_geometry.hpp"
#include "launcher/platform/system_appearance.hpp"
#include "launcher/platform/workbench_window.hpp"

#include <cstdlib>
#include <filesystem>

namespace modaro::launcher {
namespace {

// The page reaches native code only from this isolated script world, so nothing a
// page or its frames run can post to the handlers directly.
constexpr const char* bridgeWorld = "modaro-bridge";

// Message names posted without expecting an answer; makeContentManager registers each of them with
// the plain handler.
constexpr const char* plainMessages[] = {
    Launcher::preferencesMessage,      Launcher::shareProjectMessage,
    Launcher::cardReadyMessage,        Launcher::pickImportFoldersMessage,
    Launcher::pickImportPhotosMessage,
};
// Message names posted expecting an answer; each is registered with a reply, and its handler must
// answer through the reply object.
constexpr const char* replyMessages[] = {
    Launcher::chooseProjectFolderMessage,
    Launcher::cameraCardPreferenceMessage,
};

// Only the exact value "1" turns private logging on; an unset, empty, "true" or "01" value leaves
// it off.
bool privateLoggingEnabled() {
    const char* value = std::getenv("MODARO_LOG_PRIVATE");
    return value && std::string(value) == "1";
}

// Splits each NAME=VALUE entry at the first '=', so a value may itself contain '=': "A=b=c" gives
// A mapped to "b=c". Entries without '=' are skipped, and a later duplicate name overwrites an
// earlier one.
Environment environmentOfThisProcess() {
    Environment environment;
    GStrvPtr entries(g_get_environ());
    for (gchar** entry = entries.get(); entry && *entry; ++entry) {
        std::string text(*entry);
        auto equals = text.find('=');
        if (equals != std::string::npos) {
            environment[text.substr(0, equals)] = text.substr(equals + 1);
        }
    }
    return environment;
}

void dropMessage(WebKitUserContentManager*, JSCValue*, gpointer) {
    // Handling of the page's messages is not built yet: every message is dropped, as
    // one that fails the sender check is.
}

// Answers each reply-expecting message with a localized error instead of a value. Returning TRUE
// tells WebKit the message has been handled through the reply.
gboolean refuseMessage(WebKitUserContentManager*, JSCValue*, WebKitScriptMessageReply* reply,
                       gpointer self) {
    auto* launcher = static_cast<Launcher*>(self);
    std::string error =
        launcher->localized("请在衣境主窗口中操作。", "Use the main Modaro window.");
    webkit_script_message_reply_return_error_message(reply, error.c_str());
    return TRUE;
}

} // namespace

// HANDLES_OPEN makes files given on the command line arrive as the open signal. The preferences
// file is chosen by the application id.
LauncherApplication::LauncherApplication()
    : application_(GObjectPtr<GtkApplication>::adopt(
          gtk_application_new(applicationId, G_APPLICATION_HANDLES_OPEN))),
      preferences_(Preferences::fileFor(applicationId)), log_(logSink_, privateLoggingEnabled()),
      recentProjectsMenu_(GObjectPtr<GMenu>::adopt(g_menu_new())) {
    g_signal_connect(application_.get(), "startup", G_CALLBACK(onStartup), this);
    g_signal_connect(application_.get(), "activate", G_CALLBACK(onActivate), this);
    g_signal_connect(application_.get(), "open", G_CALLBACK(onOpen), this);
}

LauncherApplication::~LauncherApplication() {
    // The three handlers take this as their data, so they are disconnected before the object goes
    // away.
    g_signal_handlers_disconnect_by_data(application_.get(), this);
}

int LauncherApplication::run(int argc, char** argv) {
    g_application_run(G_APPLICATION(application_.get()), argc, argv);
    return 0;
}

LaunchContext LauncherApplication::gatherLaunchContext() const {
    Bundle bundle = Bundle::ofRunningProgram();
    LaunchContext context;
    std::error_code error;
    // A missing or unreadable resources folder leaves resourcesFolder unset; the error_code
    // overload reports the failure instead of throwing.
    if (std::filesystem::is_directory(bundle.resourcesFolder(), error)) {
        context.resourcesFolder = bundle.resourcesFolder();
    }
    context.bundleFolder = bundle.folder;
    context.stateHome = g_get_user_state_dir();
    context.dataHome = g_get_user_data_dir();
    context.environment = environmentOfThisProcess();
    // A missing version key gives an empty string, while each of the two website fields keeps its
    // default when its key is absent.
    context.releaseVersion =
        infoValue(bundle.infoFile(), "CFBundleShortVersionString").value_or("");
    context.buildVersion = infoValue(bundle.infoFile(), "CFBundleVersion").value_or("");
    if (auto site = infoValue(bundle.infoFile(), "NimbraTeamWebsite")) {
        context.teamWebsite = *site;
    }
    if (auto site = infoValue(bundle.infoFile(), "NimbraDownloadWebsite")) {
        context.downloadWebsite = *site;
    }
    return context;
}

void LauncherApplication::onStartup(GApplication* application, gpointer data) {
    auto* self = static_cast<LauncherApplication*>(data);
    installWorkbenchStyle();
    // Nothing is on screen for the first moments; the hold keeps the application
    // alive until the workbench window takes over.
    g_application_hold(application);
    // The flag lets releaseStartupHold balance this single hold exactly once, whichever of
    // openWorkbenchWindow and quit comes first.
    self->holdingForStart_ = true;
    self->launching_ = true;
    // The idle callback first runs on the main loop's first iteration, after the activate that
    // g_application_run sends for this launch. That activation is therefore ignored, and later
    // ones count as reopen requests.
    g_idle_add_once(
        [](gpointer app) { static_cast<LauncherApplication*>(app)->launching_ = false; }, self);
    // The Launcher gets this object as its shell, along with the probe, spawner, loop and log. It
    // must exist before applicationDidFinishLaunching and before the activate or open handlers
    // dereference it.
    self->launcher_ = std::make_unique<Launcher>(
        Launcher::Ports{*self, self->probe_, self->spawner_, self->loop_, self->log_},
        self->gatherLaunchContext(), initialTheme(self->preferences_.string(Launcher::themeKey)),
        initialEnglish(self->preferences_.string(Launcher::languageKey)));
    self->launcher_->applicationDidFinishLaunching();
}

void LauncherApplication::onActivate(GApplication*, gpointer data) {
    auto* self = static_cast<LauncherApplication*>(data);
    if (self->launching_) {
        return; // the launch's own activation: the delayed start covers it
    }
    self->launcher_->reopen();
}

void LauncherApplication::onOpen(GApplication*, GFile** files, int count, const char*,
                                 gpointer data) {
    auto* self = static_cast<LauncherApplication*>(data);
    std::vector<std::string> urls;
    for (int i = 0; i < count; ++i) {
        GCharPtr uri(g_file_get_uri(files[i]));
        // A file with no URI is kept as an empty string, so the list has one entry per file, in
        // the same order.
        urls.emplace_back(uri ? uri.get() : "");
    }
    self->launcher_->openUrls(urls);
}

void LauncherApplication::presentMainWindow() {
    gtk_window_unminimize(mainWindow_);
    gtk_window_present(mainWindow_);
}

void LauncherApplication::showStartupWindow(const std::string& title, const std::string& label,
                                            bool dark) {
    // A plain window joined to the application's window list. It has no close button and cannot be
    // resized; closeStartupWindow is what removes it.
    GtkWindow* window = GTK_WINDOW(gtk_window_new());
    gtk_window_set_application(window, application_.get());
    gtk_window_set_title(window, title.c_str());
    gtk_window_set_default_size(window, static_cast<int>(startupWindowSize.width),
                                static_cast<int>(startupWindowSize.height));
    gtk_window_set_resizable(window, FALSE);
    gtk_window_set_deletable(window, FALSE);
    // Uses the same light and dark class pair that the workbench style sheet keys its colours on.
    gtk_widget_add_css_class(GTK_WIDGET(window), dark ? "modaro-dark" : "modaro-light");
    GtkWidget* text = gtk_label_new(label.c_str());
    gtk_widget_add_css_class(text, "startup-label");
    gtk_label_set_justify(GTK_LABEL(text), GTK_JUSTIFY_CENTER);
    gtk_widget_set_halign(text, GTK_ALIGN_FILL);
    gtk_widget_set_valign(text, GTK_ALIGN_FILL);
    gtk_window_set_child(window, text);
    gtk_window_present(window);
    startupWindow_ = window;
}

void LauncherApplication::closeStartupWindow() {
    if (startupWindow_) {
        // The member is cleared before the window is destroyed, so it never names a window being
        // torn down, and a second call does nothing.
        gtk_window_destroy(std::exchange(startupWindow_, nullptr));
    }
}

WebKitUserContentManager* LauncherApplication::makeContentManager() {
    // Returns a new manager with a full reference, which openWorkbenchWindow adopts.
    WebKitUserContentManager* manager = webkit_user_content_manager_new();
    for (const char* name : plainMessages) {
        // Registering in bridgeWorld means only scripts in that world can post these names; the
        // signal's detail is the message name.
        webkit_user_content_manager_register_script_message_handler(manager, name, bridgeWorld);
        std::string signal = std::string("script-message-received::") + name;
        g_signal_connect(manager, signal.c_str(), G_CALLBACK(dropMessage), this);
    }
    for (const char* name : replyMessages) {
        webkit_user_content_manager_register_script_message_handler_with_reply(manager, name,
                                                                               bridgeWorld);
        std::string signal = std::string("script-message-with-reply-received::") + name;
        // The reply handlers get the Launcher rather than this object, because the Launcher
        // localizes the error text; launcher_ must already exist when this runs.
        g_signal_connect(manager, signal.c_str(), G_CALLBACK(refuseMessage), launcher_.get());
    }
    return manager;
}

void LauncherApplication::openWorkbenchWindow(const std::string& title, bool dark) {
    auto manager = GObjectPtr<WebKitUserContentManager>::adopt(makeContentManager());
    WebKitWebView* webView = makeWebView(manager.get());
    GtkWindow* window =
        makeWindow(application_.get(), GTK_WIDGET(webView), title, workbenchWindowRequest, dark);
    // The saved size replaces the default that makeWindow chose before the window is first
    // presented, so the window opens at that size.
    restoreFrame(window);
    // The window's size is still readable while it unrealizes, so the frame is saved there;
    // destroy only clears the pointer.
    g_signal_connect(window, "unrealize", G_CALLBACK(onMainWindowUnrealize), this);
    g_signal_connect(window, "destroy", G_CALLBACK(onMainWindowDestroyed), this);
    mainWindow_ = window;
    mainWebView_ = webView;
    // The weak pointer sets mainWebView_ to null when the view is finalized, so loadWorkbench
    // after the window is gone does nothing.
    g_object_add_weak_pointer(G_OBJECT(webView), reinterpret_cast<gpointer*>(&mainWebView_));
    gtk_window_present(window);
    // From here on the workbench window keeps the application alive, and closing it
    // (the last window) quits.
    releaseStartupHold();
}

void LauncherApplication::loadWorkbench(const std::string& url) {
    if (mainWebView_) {
        webkit_web_view_load_uri(mainWebView_, url.c_str());
    }
}

void LauncherApplication::activateApplication() {
    // Prefers the workbench window and falls back to the startup window; with neither, nothing is
    // presented.
    GtkWindow* front = mainWindow_ ? mainWindow_ : startupWindow_;
    if (front) {
        gtk_window_present(front);
    }
}

void LauncherApplication::showStartFailure(const std::string& message,
                                           const std::string& informative) {
    // The parent is the startup window, which may be null. Any response, including closing the
    // dialog, destroys the dialog and quits the application.
    GtkWidget* alert = gtk_message_dialog_new(startupWindow_, GTK_DIALOG_MODAL, GTK_MESSAGE_WARNING,
                                              GTK_BUTTONS_OK, "%s", message.c_str());
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(alert), "%s", informative.c_str());
    gtk_window_set_title(GTK_WINDOW(alert), message.c_str());
    gtk_window_set_application(GTK_WINDOW(alert), application_.get());
    g_signal_connect(alert, "response", G_CALLBACK(+[](GtkDialog* dialog, int, gpointer self) {
                         gtk_window_destroy(GTK_WINDOW(dialog));
                         static_cast<LauncherApplication*>(self)->quit();
                     }),
                     this);
    gtk_window_present(GTK_WINDOW(alert));
}

void LauncherApplication::quit() {
    // Releases the start hold first, so the hold count stays balanced whichever path ends the run.
    releaseStartupHold();
    g_application_quit(G_APPLICATION(application_.get()));
}

bool LauncherApplication::systemIsDark() const {
    return readSystemIsDark();
}

void LauncherApplication::releaseStartupHold() {
    // The flag means only the first of openWorkbenchWindow and quit actually releases; later calls
    // do nothing.
    if (holdingForStart_) {
        holdingForStart_ = false;
        g_application_release(G_APPLICATION(application_.get()));
    }
}

void LauncherApplication::restoreFrame(GtkWindow* window) {
    // The key is derived from the Launcher's edition; saveFrame below writes under the same key.
    auto saved = preferences_.string(savedFrameKey(workbenchAutosaveName(launcher_->edition())));
    if (auto frame = saved ? parseSavedFrame(*saved) : std::nullopt) {
        gtk_window_set_default_size(window, frame->width, frame->height);
        if (frame->maximized) {
            gtk_window_maximize(window);
        }
    }
}

void LauncherApplication::saveFrame(GtkWindow* window) {
    SavedFrame frame;
    gtk_window_get_default_size(window, &frame.width, &frame.height);
    frame.maximized = gtk_window_is_maximized(window);
    // A zero width or height means no default size is known; nothing is written, and the
    // previously saved frame stays.
    if (frame.width > 0 && frame.height > 0) {
        preferences_.setString(savedFrameKey(workbenchAutosaveName(launcher_->edition())),
                               formatSavedFrame(frame));
    }
}

void LauncherApplication::onMainWindowUnrealize(GtkWidget* window, gpointer data) {
    static_cast<LauncherApplication*>(data)->saveFrame(GTK_WINDOW(window));
}

void LauncherApplication::onMainWindowDestroyed(GtkWidget* window, gpointer data) {
    auto* self = static_cast<LauncherApplication*>(data);
    // Compares before clearing, so the destruction of any other window leaves the current pointer
    // alone.
    if (self->mainWindow_ == GTK_WINDOW(window)) {
        self->mainWindow_ = nullptr;
    }
}

} // namespace modaro::launcher
