/*
 * Builds the GTK parts of the shell in member order, windows first, since each later part takes
 * references to ones made before it. ports() hands six of them to the Launcher; the panels and the
 * session part stay inside.
 */
#include "launcher/gtk/desktop_shell.hpp"

namespace modaro::launcher {

DesktopShell::DesktopShell(GtkApplication* application, Preferences& preferences,
                           const ShellFeatures& features)
    : windows_(application, preferences, features),
      panels_(windows_, features.appearance, features.context),
      menus_(application, windows_, panels_, features.menuCommands, features.appearance,
             features.closing),
      nativeAppearance_(windows_, menus_, panels_, features.previews), page_(windows_),
      sheets_(windows_), closing_(application, windows_, menus_, panels_, features.closing),
      session_(application, windows_, closing_, features.closing, features.appearance) {}

ShellPorts DesktopShell::ports() {
    return ShellPorts{windows_, nativeAppearance_, page_, sheets_, closing_, menus_};
}

} // namespace modaro::launcher
