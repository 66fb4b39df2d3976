/*
 * Carries appearance and language changes to the native chrome: the menu bar, window titles and
 * title bars, info panels and the workbench page. Each call acts only on what exists now, so a
 * missing main or startup window or script bridge is skipped.
 */
#include "launcher/gtk/native_appearance.hpp"

#include "launcher/gtk/preview_windows.hpp"
#include "launcher/gtk/workbench_titlebar.hpp"

namespace modaro::launcher {

void NativeAppearance::rebuildMenus() {
    menus_.installMenu();
}

void NativeAppearance::validateMenus() {
    menus_.validate();
}

void NativeAppearance::retitleMainWindow(const std::string& title) {
    if (GtkWindow* window = windows_.mainWindow()) {
        gtk_window_set_title(window, title.c_str());
        WorkbenchTitlebar::refreshTitle(window);
    }
}

void NativeAppearance::recolourNativeWindows(bool dark) {
    applyThemeVariant(dark);
    // Only windows the preview registry marks as previews get recoloured here.
    for (GtkWindow* preview : previewWindows(windows_.application(), previews_)) {
        WorkbenchTitlebar::apply(preview, dark);
    }
    if (GtkWindow* window = windows_.mainWindow()) {
        WorkbenchTitlebar::refreshTitle(window);
        WorkbenchTitlebar::apply(window, dark);
    }
    if (GtkWindow* window = windows_.startupWindow()) {
        WorkbenchTitlebar::apply(window, dark);
    }
    panels_.recolour(dark);
}

void NativeAppearance::runInWorkbenchPage(const std::string& script) {
    // With no script bridge, the script is dropped, not queued.
    if (ScriptBridge* bridge = windows_.scriptBridge()) {
        bridge->evaluate(script);
    }
}

} // namespace modaro::launcher
