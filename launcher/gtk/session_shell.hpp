#pragma once

#include "launcher/app/session_ending.hpp"

#include <gtk/gtk.h>

namespace modaro::launcher {

class Appearance;
class ClosingShell;
class WindowClosing;
class WindowShell;

// The session manager's end-of-session query, as GTK reports it (query-end, when the
// application registered with the session), answered by the core's session ending:
// the logout is held up through GTK's inhibitor while the page is asked.
class GtkSessionShell final : public SessionShell {
public:
    // The page is asked through closing, as Quit asks it; look gives the reason shown
    // for the held logout.
    GtkSessionShell(GtkApplication* application, WindowShell& windows,
                    const ClosingShell& closingShell, WindowClosing& closing,
                    const Appearance& look);
    ~GtkSessionShell() override;
    GtkSessionShell(const GtkSessionShell&) = delete;
    GtkSessionShell& operator=(const GtkSessionShell&) = delete;

    bool hasWorkbenchPage() const override;
    void askPage(std::function<void(bool mayClose)> done) override;
    void saveWindowSize() override;
    void inhibitLogout() override;
    void allowLogout() override;
    void quit() override;

private:
    static void onQueryEnd(GtkApplication* application, gpointer self);

    GtkApplication* application_;
    WindowShell& windows_;
    const ClosingShell& closingShell_;
    WindowClosing& closing_;
    const Appearance& look_;
    SessionEnding ending_{*this};
    guint inhibitCookie_ = 0;
};

} // namespace modaro::launcher
