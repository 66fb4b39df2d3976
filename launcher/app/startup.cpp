/*
 * Drives the application's start. launched schedules a start after the launch pause, and openUrls
 * may start, quit or ignore instead. start shows the startup window and probes health; when
 * nothing answers it launches the service and polls it until a deadline. Every path ends in finish
 * or showFailure. opening_ keeps a second start from running while one is under way, and
 * receivedURL_ cancels the delayed start.
 */
#include "launcher/app/startup.hpp"

#include "launcher/app/identity.hpp"
#include "launcher/app/url_rule.hpp"
#include "launcher/app/workbench_url.hpp"

namespace modaro::launcher {

StartupSequence::StartupSequence(Ports ports, const LaunchContext& context, std::string workbench,
                                 std::string edition)
    : ports_(ports), context_(context), workbench_(std::move(workbench)),
      edition_(std::move(edition)) {}

void StartupSequence::launched() {
    ports_.log.launchServicesStarted(context_.releaseVersion, context_.buildVersion);
    // The pause lets a URL that launched the application arrive first; once one has,
    // the URL rule alone decides whether the workbench starts.
    ports_.loop.after(launchPauseSeconds, [this] {
        if (!receivedURL_) {
            start();
        }
    });
    // This runs right after the pause is scheduled, so the window's parts are prepared while the
    // pause runs.
    ports_.shell.prepareWorkbenchWindow();
}

void StartupSequence::openUrls(const std::vector<std::string>& urls) {
    // This is set before the decision, so even ignored URLs cancel the pending delayed start.
    receivedURL_ = true;
    switch (decideOpenedUrls(urls, opening_, ports_.shell.hasMainWindow())) {
    case OpenedUrlsAction::start:
        start();
        break;
    case OpenedUrlsAction::quit:
        ports_.shell.quit();
        break;
    case OpenedUrlsAction::ignore:
        break;
    }
}

void StartupSequence::start() {
    // Later calls never open a second window: an open workbench window is only brought forward,
    // and a start already under way makes this call do nothing.
    if (ports_.shell.hasMainWindow()) {
        ports_.shell.presentMainWindow();
        return;
    }
    if (opening_) {
        return;
    }
    // Only finish clears this; after a failure it stays set while the alert leads to quitting.
    opening_ = true;
    std::string currentTitle = ports_.look.title();
    ports_.shell.showStartupWindow(currentTitle, startupLabel(currentTitle),
                                   ports_.look.darkTitlebar());
    ports_.shell.activateApplication();
    // The first probe finds a service that already answers, whether ready or of another build, and
    // launches a new one only when nothing usable answers.
    checkHealth([this](WorkbenchHealth health) {
        if (concludeStart(health)) {
            return;
        }
        if (auto error = launchServer()) {
            ports_.log.serviceCouldNotStart(*error);
            showFailure(false);
            return;
        }
        // The deadline is an absolute uptime, so every later poll compares against the same limit.
        waitForServer(ports_.loop.uptime() + serviceWaitLimitSeconds);
    });
}

void StartupSequence::checkHealth(std::function<void(WorkbenchHealth)> completion) {
    ports_.probe.get(
        workbenchEndpoint("api/health", workbench_), healthProbeTimeoutSeconds,
        [this, completion = std::move(completion)](std::optional<int> status, std::string body) {
            completion(decideHealth(status, parseHealthBody(body), edition_));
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
    // Reached only for a value outside the three listed, which is treated like unavailable.
    return false;
}

void StartupSequence::waitForServer(double deadline) {
    checkHealth([this, deadline](WorkbenchHealth health) {
        if (concludeStart(health)) {
            return;
        }
        // When the launched child has already ended, the start fails at once instead of waiting
        // for the deadline.
        bool serviceAlive = server_ && server_->isRunning();
        // The next probe is scheduled only after this one answers, so the polls are spaced by the
        // probe's own time plus the pause.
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
    // The descriptor is moved out of the variant, and logFd keeps it for the length of the spawn
    // call.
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
    // The workbench window opens before the startup window closes, so the application always has a
    // window shown; the page loads last.
    ports_.shell.openWorkbenchWindow(ports_.look.title(), ports_.look.darkTitlebar());
    ports_.shell.closeStartupWindow();
    ports_.shell.activateApplication();
    ports_.shell.loadWorkbench(workbench_);
}

void StartupSequence::showFailure(bool differentBuild) {
    const std::string informative =
        differentBuild
            ? ports_.look.localized(
                  "另一个版本的衣境还在运行。请先在旧版中保存并退出，然后从「应用程序」重新打开新版"
                  "。",
                  "Another version of Modaro is running. Save your work, quit that version, and "
                  "reopen the new app from Applications.")
            : ports_.look.localized(
                  "请重新打开软件。如果仍无法启动，可在「控制台」查看对应的应用日志。",
                  "Reopen the app. If it still cannot start, see the application log in Console.");
    // The alert's title is the same fixed Chinese text in every language; only the informative
    // text follows the interface language.
    ports_.shell.showStartFailure("衣境未能启动", informative);
}

} // namespace modaro::launcher
