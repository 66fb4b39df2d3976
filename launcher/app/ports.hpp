#pragma once

#include "launcher/app/service_launch.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

namespace modaro::launcher {

// The narrow interfaces through which the launcher's behaviour reaches the platform.
// The GTK shell implements them; unit tests implement them with plain fakes.

// Windows and the application itself, as the start-up sequence drives them.
class StartupShell {
public:
    virtual ~StartupShell() = default;
    virtual bool hasMainWindow() const = 0;
    // Restores the workbench window if minimised, brings it forward, activates the app.
    virtual void presentMainWindow() = 0;
    // Makes ready what the workbench window is built from (its web view, their
    // configuration and web process), showing nothing, so that a start finds it
    // prepared; the launch pause leaves time for it.
    virtual void prepareWorkbenchWindow() = 0;
    virtual void showStartupWindow(const std::string& title, const std::string& label,
                                   bool dark) = 0;
    virtual void closeStartupWindow() = 0;
    // Builds the web view with its message handlers and the workbench window around
    // it (not yet loading anything), makes it key and brings it forward.
    virtual void openWorkbenchWindow(const std::string& title, bool dark) = 0;
    virtual void loadWorkbench(const std::string& url) = 0;
    virtual void activateApplication() = 0;
    // A modal alert with one button; the application quits once it is dismissed.
    virtual void showStartFailure(const std::string& message, const std::string& informative) = 0;
    virtual void quit() = 0;
};

// One GET with its own timeout. done gets the HTTP status (none when nothing
// answered in time) and the body; it runs later on the main thread, exactly once.
class HealthProbe {
public:
    virtual ~HealthProbe() = default;
    virtual void get(const std::string& url, double timeoutSeconds,
                     std::function<void(std::optional<int> status, std::string body)> done) = 0;
};

class ChildProcess {
public:
    virtual ~ChildProcess() = default;
    virtual bool isRunning() const = 0;
};

// Starts the service. onExit runs once with the exit status when the child ends.
class ServiceSpawner {
public:
    virtual ~ServiceSpawner() = default;
    virtual std::variant<std::unique_ptr<ChildProcess>, std::string>
    spawn(const ServiceCommand& command, int outputFd, std::function<void(int status)> onExit) = 0;
};

// The desktop's dark or light preference, read without blocking the main thread
// and followed while the application runs.
class SystemAppearance {
public:
    virtual ~SystemAppearance() = default;
    // The value last heard from the desktop; light until it has answered, and for
    // good when no desktop service answers.
    virtual bool isDark() const = 0;
    // changed runs on the main thread, with the new value, every time the known value
    // changes: the desktop's first answer when it says dark, and each later change.
    virtual void observe(std::function<void(bool dark)> changed) = 0;
};

// How the launcher's own windows look and speak right now: the window title, the
// title bar's colour and the interface language. The appearance answers it.
class WindowLook {
public:
    virtual ~WindowLook() = default;
    virtual std::string title() const = 0;
    virtual bool darkTitlebar() const = 0;
    // The Chinese or the English text, as the interface language is now.
    virtual std::string localized(const std::string& chinese, const std::string& english) const = 0;
};

class MainLoop {
public:
    virtual ~MainLoop() = default;
    // Monotonic seconds (not wall-clock time).
    virtual double uptime() const = 0;
    virtual void after(double seconds, std::function<void()> task) = 0;
};

} // namespace modaro::launcher
