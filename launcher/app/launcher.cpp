#include "launcher/app/launcher.hpp"

#include "launcher/app/identity.hpp"
#include "launcher/app/url_rule.hpp"
#include "launcher/app/workbench_url.hpp"

namespace modaro::launcher {

Launcher::Launcher(Ports ports, LaunchContext context, Theme theme, bool english)
    : ports_(ports), context_(std::move(context)), teamWebsite_(context_.teamWebsite),
      downloadWebsite_(context_.downloadWebsite), workbench_(workbenchAddress), theme_(theme),
      english_(english) {}

std::string Launcher::title() const {
    return modaro::launcher::title(english_, context_.releaseVersion);
}

bool Launcher::darkTitlebar() const {
    return modaro::launcher::darkTitlebar(theme_, ports_.shell.systemIsDark());
}

std::string Launcher::localized(const std::string& chinese, const std::string& english) const {
    return modaro::launcher::localized(english_, chinese, english);
}

void Launcher::applicationDidFinishLaunching() {
    ports_.log.launchServicesStarted(context_.releaseVersion, context_.buildVersion);
    // The pause lets a URL that launched the application arrive first; once one has,
    // the URL rule alone decides whether the workbench starts.
    ports_.loop.after(launchPauseSeconds, [this] {
        if (!receivedURL_) {
            start();
        }
    });
}

void Launcher::openUrls(const std::vector<std::string>& urls) {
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

void Launcher::reopen() {
    start();
}

void Launcher::start() {
    if (ports_.shell.hasMainWindow()) {
        ports_.shell.presentMainWindow();
        return;
    }
    if (opening_) {
        return;
    }
    opening_ = true;
    std::string currentTitle = title();
    ports_.shell.showStartupWindow(currentTitle, startupLabel(currentTitle), darkTitlebar());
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

void Launcher::checkHealth(std::function<void(WorkbenchHealth)> completion) {
    ports_.probe.get(
        workbenchEndpoint("api/health", workbench_), healthProbeTimeoutSeconds,
        [this, completion = std::move(completion)](std::optional<int> status, std::string body) {
            completion(decideHealth(status, parseHealthBody(body), edition_));
        });
}

bool Launcher::concludeStart(WorkbenchHealth health) {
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

void Launcher::waitForServer(double deadline) {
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

std::optional<std::string> Launcher::launchServer() {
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

void Launcher::finish() {
    opening_ = false;
    ports_.log.serviceReady();
    ports_.shell.openWorkbenchWindow(title(), darkTitlebar());
    ports_.shell.closeStartupWindow();
    ports_.shell.activateApplication();
    ports_.shell.loadWorkbench(workbench_);
}

void Launcher::showFailure(bool differentBuild) {
    const std::string informative =
        differentBuild
            ? localized("另一个版本的衣境还在运行。请先在旧版中保存并退出，然后从「应用程序」重新打"
                        "开新版。",
                        "Another version of Modaro is running. Save your work, quit that version, "
                        "and reopen the new app from Applications.")
            : localized("请重新打开软件。如果仍无法启动，可在「控制台」查看对应的应用日志。",
                        "Reopen the app. If it still cannot start, see the application log in "
                        "Console.");
    ports_.shell.showStartFailure("衣境未能启动", informative);
}

} // namespace modaro::launcher
