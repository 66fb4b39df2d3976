#pragma once

#include "common/gobject_ptr.hpp"
#include "common/preferences.hpp"
#include "launcher/app/ports.hpp"
#include "launcher/gtk/web_view_configuration.hpp"
#include "launcher/gtk/web_view_policy.hpp"

#include <gtk/gtk.h>
#include <memory>
#include <webkit/webkit.h>

namespace modaro::launcher {

class Appearance;
struct ShellFeatures;

// The application's windows as the start-up sequence drives them: the startup
// window, the workbench window with its web view, and the start failure alert.
// Until the workbench window opens, a hold keeps the application alive without one.
class WindowShell final : public StartupShell {
public:
    // The features are those the web views report to and read: the message router,
    // the appearance, the preview registry, the download folders, the workbench address
    // and the edition whose window frame is kept.
    WindowShell(GtkApplication* application, Preferences& preferences,
                const ShellFeatures& features);
    ~WindowShell() override;
    WindowShell(const WindowShell&) = delete;
    WindowShell& operator=(const WindowShell&) = delete;

    // Keeps the application running while nothing is on screen yet.
    void holdForStart();

    bool hasMainWindow() const override { return mainWindow_ != nullptr; }
    void presentMainWindow() override;
    void prepareWorkbenchWindow() override;
    void showStartupWindow(const std::string& title, const std::string& label, bool dark) override;
    void closeStartupWindow() override;
    void openWorkbenchWindow(const std::string& title, bool dark) override;
    void loadWorkbench(const std::string& url) override;
    void activateApplication() override;
    void showStartFailure(const std::string& message, const std::string& informative) override;
    void quit() override;

    // For the appearance and the bridge: the windows and page they reach, if open.
    GtkWindow* mainWindow() const { return mainWindow_; }
    GtkWindow* startupWindow() const { return startupWindow_; }
    ScriptBridge* scriptBridge() { return &webViews_.bridge(); }
    // The workbench window has closed: it and its web view are no longer ours.
    void forgetMainWindow();
    GtkApplication* application() const { return application_; }

private:
    static void onMainWindowDestroyed(GtkWidget* window, gpointer self);
    static void onStartupWindowDestroyed(GtkWidget* window, gpointer self);
    void releaseStartupHold();

    // Borrowed: the application outlives its windows.
    GtkApplication* application_;
    Preferences& preferences_;
    Appearance& appearance_;
    std::string edition_;
    WebViewConfiguration webViews_;
    // Navigation, new windows, dialogs and downloads of every web view.
    WebViewPolicy policy_;
    // Owned until the workbench window takes it.
    GObjectPtr<WebKitWebView> preparedWebView_;
    guint preparing_ = 0;
    // Borrowed: the application's window list owns the windows.
    GtkWindow* mainWindow_ = nullptr;
    GtkWindow* startupWindow_ = nullptr;
    // Weak: the window's widget tree owns the web view.
    WebKitWebView* mainWebView_ = nullptr;
    bool holdingForStart_ = false;
};

} // namespace modaro::launcher
