#pragma once

#include "launcher/app/health.hpp"
#include "launcher/app/ports.hpp"
#include "launcher/app/service_launch.hpp"
#include "launcher/app/startup_log.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace modaro::launcher {

class Launcher;

// The start of the application's working life: the startup window, the health
// probe, launching the service when nothing answers, polling until it is ready,
// then the workbench window or the start failure alert. A piece of the Launcher,
// which owns it and answers the title, appearance and addresses it shows.
class StartupSequence {
public:
    struct Ports {
        StartupShell& shell;
        HealthProbe& probe;
        ServiceSpawner& spawner;
        MainLoop& loop;
        StartupLog& log;
    };

    StartupSequence(const Launcher& launcher, Ports ports, const LaunchContext& context);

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

private:
    // Finishes or fails the start for the outcomes that end probing; false for
    // "unavailable", which the caller handles its own way.
    bool concludeStart(WorkbenchHealth health);

    const Launcher& launcher_;
    Ports ports_;
    const LaunchContext& context_;
    bool opening_ = false;
    // The service this start launched; it keeps running after the application quits.
    std::unique_ptr<ChildProcess> server_;
};

} // namespace modaro::launcher
