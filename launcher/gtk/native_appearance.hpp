#pragma once

#include "launcher/app/appearance.hpp"
#include "launcher/app/navigation_policy.hpp"
#include "launcher/gtk/info_panels.hpp"
#include "launcher/gtk/menus.hpp"
#include "launcher/gtk/window_shell.hpp"

namespace modaro::launcher {

// The native chrome that follows the page's appearance and language: the workbench
// window's title and title bar, the startup window, the release-notes panel, and
// the page's system appearance hook.
class NativeAppearance final : public AppearanceShell {
public:
    // previews tells which windows are preview windows.
    NativeAppearance(WindowShell& windows, Menus& menus, InfoPanels& panels,
                     const PreviewRegistry& previews)
        : windows_(windows), menus_(menus), panels_(panels), previews_(previews) {}

    void rebuildMenus() override;
    void validateMenus() override;
    void retitleMainWindow(const std::string& title) override;
    void recolourNativeWindows(bool dark) override;
    void runInWorkbenchPage(const std::string& script) override;

private:
    WindowShell& windows_;
    Menus& menus_;
    InfoPanels& panels_;
    const PreviewRegistry& previews_;
};

} // namespace modaro::launcher
