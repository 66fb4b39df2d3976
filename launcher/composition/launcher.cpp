#include "launcher/composition/launcher.hpp"

#include "launcher/app/health.hpp"
#include "launcher/app/workbench_url.hpp"

namespace modaro::launcher {

Launcher::Launcher(Ports ports, LaunchContext context, Theme theme, bool english)
    : systemAppearance_(ports.appearance), loop_(ports.startup.loop), context_(std::move(context)),
      shell_(ports.makeShell(ShellFeatures{context_, workbenchAddress, defaultEdition,
                                           ports.appearance, appearance_, router_, menus_, closing_,
                                           previews_, downloads_})),
      appearance_(ports.preferences, shell_.appearance, ports.appearance, theme, english,
                  context_.releaseVersion),
      cards_(ports.volumes, ports.preferences, shell_.page, shell_.dialogs, localizer()),
      pickers_(shell_.dialogs, shell_.page, localizer(), [this] { cards_.showNextCameraCard(); }),
      folders_(shell_.dialogs, localizer(), [this] { cards_.showNextCameraCard(); }),
      menus_(shell_.menus, appearance_, workbenchAddress, context_.teamWebsite),
      bridge_(appearance_, cards_, pickers_, folders_, menus_),
      startup_({ports.startup, shell_.windows, appearance_}, context_, workbenchAddress,
               defaultEdition),
      router_(bridge_, workbenchAddress), closing_(shell_.closing, appearance_, previews_) {}

Localizer Launcher::localizer() const {
    return [this](const std::string& chinese, const std::string& english) {
        return appearance_.localized(chinese, english);
    };
}

void Launcher::applicationDidFinishLaunching() {
    // The menu bar, in the language the application starts in.
    shell_.appearance.rebuildMenus();
    // Follow the system appearance for the whole run. The change is handled on a
    // later turn of the main loop, even when it is reported on the main thread.
    systemAppearance_.observe(
        [this](bool) { loop_.after(0, [this] { appearance_.systemAppearanceChanged(); }); });
    // Camera cards mounted now are queued; their offers wait for the page.
    cards_.start();
    startup_.launched();
}

} // namespace modaro::launcher
