#include "launcher/app/startup.hpp"

#include "launcher/app/identity.hpp"
#include "launcher/app/launcher.hpp"
#include "launcher/app/workbench_url.hpp"

namespace modaro::launcher {

StartupSequence::StartupSequence(const Launcher& launcher, Ports ports,
                                 const LaunchContext& context)
    : launcher_(launcher), ports_(ports), context_(context) {}

void StartupSequence::start() {
    if (ports_.shell.hasMainWindow()) {
        ports_.shell.presentMainWindow();
        return;
    }
    if (opening_) {
        return;
    }
    opening_ = true;
    std::string currentTitle = launcher_.title();
    ports_.shell.showStartupWindow(currentTitle, startupLabel(currentTitle),
                                   launcher_.darkTitlebar());
    ports_.shell.activateApplication();
    checkHealth([this](WorkbenchHealth health) {
        if (concludeStart(health)) {
            return;
        }
        if (auto error = launchServer()) {
            ports_.log.serviceCouldNotStart(*error);
            showFailure(false);
            return;
        }
        waitForServer(ports_.loop.uptime() + serviceWaitLimitSeconds);
    });
}

void StartupSequence::checkHealth(std::function<void(WorkbenchHealth)> completion) {
    ports_.probe.get(
        workbenchEndpoint("api/health", launcher_.workbench()), healthProbeTimeoutSeconds,
        [this, completion = std::move(completion)](std::optional<int> status, std::string body) {
            completion(decideHealth(status, parseHealthBody(body), launcher_.edition()));
        });
}

bool StartupSequence::concludeStart(WorkbenchHealth health) {
    switch (health) {
    case WorkbenchHealth::ready:
        finish();
        return true;
    case WorkbenchHealth::differentBuild:
        showFailure(true);
        return true;
    case WorkbenchHealth::unavailable:
        return false;
    }
    return false;
}

void StartupSequence::waitForServer(double deadline) {
    checkHealth([this, deadline](WorkbenchHealth health) {
        if (concludeStart(health)) {
            return;
        }
        bool serviceAlive = server_ && server_->isRunning();
        if (ports_.loop.uptime() < deadline && serviceAlive) {
            ports_.loop.after(healthProbePauseSeconds,
                              [this, deadline] { waitForServer(deadline); });
        } else {
            showFailure(false);
        }
    });
}

std::optional<std::string> StartupSequence::launchServer() {
    auto log = openServiceLog(serviceLogsFolder(context_.stateHome));
    if (auto* error = std::get_if<std::string>(&log)) {
        return *error;
    }
    UniqueFd logFd = std::move(std::get<UniqueFd>(log));
    // The exit handler only logs: it must not touch the start state.
    auto spawned =
        ports_.spawner.spawn(serviceCommand(context_), logFd.get(),
                             [&log = ports_.log](int status) { log.serviceExited(status); });
    if (auto* error = std::get_if<std::string>(&spawned)) {
        return *error;
    }
    server_ = std::move(std::get<std::unique_ptr<ChildProcess>>(spawned));
    ports_.log.serviceProcessStarted();
    return std::nullopt;
}

void StartupSequence::finish() {
    opening_ = false;
    ports_.log.serviceReady();
    ports_.shell.openWorkbenchWindow(launcher_.title(), launcher_.darkTitlebar());
    ports_.shell.closeStartupWindow();
    ports_.shell.activateApplication();
    ports_.shell.loadWorkbench(launcher_.workbench());
}

void StartupSequence::showFailure(bool differentBuild) {
    const std::string informative =
        differentBuild
            ? launcher_.localized(
                  "另一个版本的衣境还在运行。请先在旧版中保存并退出，然后从「应用程序」重新打开新版"
                  "。",
                  "Another version of Modaro is running. Save your work, quit that version, and "
                  "reopen the new app from Applications.")
            : launcher_.localized(
                  "请重新打开软件。如果仍无法启动，可在「控制台」查看对应的应用日志。",
                  "Reopen the app. If it still cannot start, see the application log in Console.");
    ports_.shell.showStartFailure("衣境未能启动", informative);
}

} // namespace modaro::launcher
