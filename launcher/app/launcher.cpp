#include "launcher/app/launcher.hpp"

#include "launcher/app/identity.hpp"
#include "launcher/app/url_rule.hpp"
#include "launcher/app/workbench_url.hpp"

namespace modaro::launcher {

Launcher::Launcher(Ports ports, LaunchContext context, Theme theme, bool english)
    : ports_(ports), context_(std::move(context)), workbench_(workbenchAddress),
      appearance_(ports.preferences, ports.appearanceShell, ports.appearance, theme, english,
                  context_.releaseVersion),
      cards_(ports.volumes, ports.preferences, ports.page, ports.dialogs, localizer()),
      pickers_(ports.dialogs, ports.page, localizer(), [this] { cards_.showNextCameraCard(); }),
      folders_(ports.dialogs, localizer(), [this] { cards_.showNextCameraCard(); }),
      bridge_(appearance_, cards_, pickers_, folders_), router_(bridge_, workbench_),
      closing_(ports.closing, appearance_),
      startup_(*this, {ports.shell, ports.probe, ports.spawner, ports.loop, ports.log}, context_) {}

Localizer Launcher::localizer() const {
    return [this](const std::string& chinese, const std::string& english) {
        return appearance_.localized(chinese, english);
    };
}

std::string Launcher::title() const {
    return appearance_.title();
}

bool Launcher::darkTitlebar() const {
    return appearance_.darkTitlebar();
}

std::string Launcher::localized(const std::string& chinese, const std::string& english) const {
    return appearance_.localized(chinese, english);
}

void Launcher::applicationDidFinishLaunching() {
    ports_.log.launchServicesStarted(context_.releaseVersion, context_.buildVersion);
    // Follow the system appearance for the whole run. The change is handled on a
    // later turn of the main loop, even when it is reported on the main thread.
    ports_.appearance.observe(
        [this](bool) { ports_.loop.after(0, [this] { appearance_.systemAppearanceChanged(); }); });
    // Camera cards mounted now are queued; their offers wait for the page.
    cards_.start();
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
