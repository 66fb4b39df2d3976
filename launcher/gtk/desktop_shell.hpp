#pragma once

#include "common/preferences.hpp"
#include "launcher/composition/launcher.hpp"
#include "launcher/gtk/card_import_dialogs.hpp"
#include "launcher/gtk/closing_shell.hpp"
#include "launcher/gtk/info_panels.hpp"
#include "launcher/gtk/menus.hpp"
#include "launcher/gtk/native_appearance.hpp"
#include "launcher/gtk/session_shell.hpp"
#include "launcher/gtk/window_shell.hpp"
#include "launcher/gtk/workbench_page.hpp"

#include <gtk/gtk.h>

namespace modaro::launcher {

// The desktop side of the launcher: its windows, panels, menu bar, sheets, closing and
// the end of the session. Each part gets the features it reports to and reads when
// it is made; the Launcher makes this while it is being made itself, and drives it
// through the ports it implements.
class DesktopShell final {
public:
    DesktopShell(GtkApplication* application, Preferences& preferences,
                 const ShellFeatures& features);
    DesktopShell(const DesktopShell&) = delete;
    DesktopShell& operator=(const DesktopShell&) = delete;

    ShellPorts ports();
    WindowShell& windows() { return windows_; }

private:
    WindowShell windows_;
    InfoPanels panels_;
    Menus menus_;
    NativeAppearance nativeAppearance_;
    BridgedWorkbenchPage page_;
    WorkbenchSheets sheets_;
    GtkClosingShell closing_;
    // The end of the desktop session asks the page as Quit does.
    GtkSessionShell session_;
};

} // namespace modaro::launcher
