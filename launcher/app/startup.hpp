#pragma once

#include "launcher/app/health.hpp"
#include "launcher/app/ports.hpp"
#include "launcher/app/service_launch.hpp"
#include "launcher/app/startup_log.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace modaro::launcher {

// The system services start-up works with, besides its windows.
struct StartupServices {
    HealthProbe& probe;
    ServiceSpawner& spawner;
    MainLoop& loop;
    StartupLog& log;
};

// The start of the application's working life: the launch pause that lets a URL
// arrive first, the startup window, the health probe, launching the service when
// nothing answers, polling until it is ready, then the workbench window or the start
// failure alert.
class StartupSequence {
public:
    static constexpr double launchPauseSeconds = 0.45;

    struct Ports : StartupServices {
        StartupShell& shell;
        // The title, title bar and language the startup window and alerts show.
        const WindowLook& look;
    };

    // workbench is the page's address, edition the one this build expects to find.
    StartupSequence(Ports ports, const LaunchContext& context, std::string workbench,
                    std::string edition);

    // The application finished launching: prepares the workbench window and starts
    // after the launch pause, unless a URL arrived in the meantime.
    void launched();
    // URLs the application was asked to open decide whether it starts, quits or
    // ignores them.
    void openUrls(const std::vector<std::string>& urls);
    // Begins a start, or brings the workbench window forward when it is open.
    void start();
    // One probe; completion runs once, on the main thread.
    void checkHealth(std::function<void(WorkbenchHealth)> completion);
    // Probes until ready, another edition, the deadline (uptime) or the service's end.
    void waitForServer(double deadline);
    // Replaces the startup window by the workbench window and loads the page.
    void finish();
    // The start failure alert; the application quits once it is dismissed.
    void showFailure(bool differentBuild);
    // Starts the service; returns an error description when it could not be started.
    std::optional<std::string> launchServer();

    // True from the startup window's appearance until the workbench window replaces it.
    bool opening() const { return opening_; }
    bool hasServer() const { return server_ != nullptr; }
    bool receivedURL() const { return receivedURL_; }
    const std::string& workbench() const { return workbench_; }
    const std::string& edition() const { return edition_; }

private:
    // Finishes or fails the start for the outcomes that end probing; false for
    // "unavailable", which the caller handles its own way.
    bool concludeStart(WorkbenchHealth health);

    Ports ports_;
    const LaunchContext& context_;
    std::string workbench_;
    std::string edition_;
    bool receivedURL_ = false;
    bool opening_ = false;
    // The service this start launched; it keeps running after the application quits.
    std::unique_ptr<ChildProcess> server_;
};

} // namespace modaro::launcher
