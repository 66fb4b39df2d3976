#include "launcher/composition/launcher.hpp"

#include "launcher/app/identity.hpp"
#include "launcher/app/workbench_url.hpp"

namespace modaro::launcher {

Launcher::Launcher(Ports ports, LaunchContext context, Theme theme, bool english)
    : ports_(ports), context_(std::move(context)),
      appearance_(ports.preferences, ports.appearanceShell, ports.appearance, theme, english,
                  context_.releaseVersion),
      cards_(ports.volumes, ports.preferences, ports.page, ports.dialogs, localizer()),
      pickers_(ports.dialogs, ports.page, localizer(), [this] { cards_.showNextCameraCard(); }),
      folders_(ports.dialogs, localizer(), [this] { cards_.showNextCameraCard(); }),
      bridge_(appearance_, cards_, pickers_, folders_),
      startup_({ports.shell, ports.probe, ports.spawner, ports.loop, ports.log, appearance_},
               context_, workbenchAddress, defaultEdition),
      router_(bridge_, startup_.workbench()), closing_(ports.closing, appearance_) {}

Localizer Launcher::localizer() const {
    return [this](const std::string& chinese, const std::string& english) {
        return appearance_.localized(chinese, english);
    };
}

void Launcher::applicationDidFinishLaunching() {
    // Follow the system appearance for the whole run. The change is handled on a
    // later turn of the main loop, even when it is reported on the main thread.
    ports_.appearance.observe(
        [this](bool) { ports_.loop.after(0, [this] { appearance_.systemAppearanceChanged(); }); });
    // Camera cards mounted now are queued; their offers wait for the page.
    cards_.start();
    startup_.launched();
}

} // namespace modaro::launcher
