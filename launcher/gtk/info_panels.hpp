#pragma once

#include <gtk/gtk.h>

namespace modaro::launcher {

class Appearance;
struct LaunchContext;
class WindowShell;

// The About and release-notes panels. Each is built once, in the language of that
// moment; closing one only hides it, and a later request brings it forward again.
// The release-notes panel goes with the workbench window, so the next request after
// that builds it again from the file. The panels do not belong to the application's
// window list: a hidden panel must not keep the application running.
class InfoPanels final {
public:
    // The panels speak and look as the appearance says, and show the context's
    // versions and release notes.
    InfoPanels(WindowShell& windows, const Appearance& look, const LaunchContext& context)
        : windows_(windows), look_(look), context_(context) {}
    ~InfoPanels();
    InfoPanels(const InfoPanels&) = delete;
    InfoPanels& operator=(const InfoPanels&) = delete;

    void showAbout();
    // Beeps, and shows nothing, when the notes file cannot be read as UTF-8 text.
    void showReleaseNotes();
    // Closes the release-notes panel, if there is one, and drops it.
    void dropReleaseNotes();
    // The release-notes panel follows the appearance; the About panel keeps its own.
    void recolour(bool dark);

    GtkWindow* aboutPanel() const { return aboutPanel_; }
    GtkWindow* releaseNotesPanel() const { return releaseNotesPanel_; }

private:
    GtkWindow* makePanel(const char* title, int width, int height, bool resizable);
    void beep();

    WindowShell& windows_;
    const Appearance& look_;
    const LaunchContext& context_;
    // Owned: each holds a reference of its own, given up when it is dropped.
    GtkWindow* aboutPanel_ = nullptr;
    GtkWindow* releaseNotesPanel_ = nullptr;
};

} // namespace modaro::launcher
