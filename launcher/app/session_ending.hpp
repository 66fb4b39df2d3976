#pragma once

#include <functional>
#include <memory>

namespace modaro::launcher {

// What the end of the desktop session needs from the desktop.
class SessionShell {
public:
    virtual ~SessionShell() = default;
    virtual bool hasWorkbenchPage() const = 0;
    // Asks the page whether it may close, as Quit does; done runs once with its answer.
    virtual void askPage(std::function<void(bool mayClose)> done) = 0;
    virtual void saveWindowSize() = 0;
    // Holds the logout up, telling the session manager why; allowLogout lets it go.
    virtual void inhibitLogout() = 0;
    virtual void allowLogout() = 0;
    virtual void quit() = 0;
};

// The session manager asks whether the session may end (logout, shutdown): the
// answer is the page's, as for Quit. The window's size is saved at once, so that a
// session ended by force keeps it too. While the page has not answered, the logout
// is held up; a page that allows it lets the logout go and quits; a page that keeps
// its work holds the logout up until the user decides in the session manager's own
// dialog, and is asked again at the next query.
class SessionEnding {
public:
    explicit SessionEnding(SessionShell& shell);
    ~SessionEnding();
    SessionEnding(const SessionEnding&) = delete;
    SessionEnding& operator=(const SessionEnding&) = delete;

    void queryEnd();

    bool asking() const { return asking_; }
    bool holdingLogout() const { return holdingLogout_; }

private:
    void answered(bool mayClose);

    SessionShell& shell_;
    bool asking_ = false;
    bool holdingLogout_ = false;
    // The page's answer holds this weakly: a late one after the end does nothing.
    std::shared_ptr<SessionEnding*> self_;
};

} // namespace modaro::launcher
