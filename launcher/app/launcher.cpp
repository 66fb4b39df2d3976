#include "launcher/app/launcher.hpp"

#include "launcher/app/identity.hpp"
#include "launcher/app/url_rule.hpp"
#include "launcher/app/workbench_url.hpp"

namespace modaro::launcher {

Launcher::Launcher(Ports ports, LaunchContext context, Theme theme, bool english)
    : ports_(ports), context_(std::move(context)), workbench_(workbenchAddress), theme_(theme),
      english_(english),
      startup_(*this, {ports.shell, ports.probe, ports.spawner, ports.loop, ports.log}, context_) {}

std::string Launcher::title() const {
    return modaro::launcher::title(english_, context_.releaseVersion);
}

bool Launcher::darkTitlebar() const {
    return modaro::launcher::darkTitlebar(theme_, ports_.appearance.isDark());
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
    ports_.shell.prepareWorkbenchWindow();
}

void Launcher::openUrls(const std::vector<std::string>& urls) {
    receivedURL_ = true;
    switch (decideOpenedUrls(urls, opening(), ports_.shell.hasMainWindow())) {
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

} // namespace modaro::launcher
