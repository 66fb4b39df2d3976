/*
 * Answers the session manager's end query with the page's answer and holds the logout up while the
 * page decides. asking_ keeps a second query from asking the page twice, holdingLogout_ pairs each
 * inhibit with one allow, and self_ is cleared on destruction so a late answer does nothing.
 */
#include "launcher/app/session_ending.hpp"

namespace modaro::launcher {

SessionEnding::SessionEnding(SessionShell& shell)
    : shell_(shell), self_(std::make_shared<SessionEnding*>(this)) {}

SessionEnding::~SessionEnding() {
    *self_ = nullptr;
}

void SessionEnding::queryEnd() {
    shell_.saveWindowSize();
    // The size is saved before this check, so it is kept even when there is no page to ask.
    if (!shell_.hasWorkbenchPage() || asking_) {
        // Nothing to lose, or the page is being asked already.
        return;
    }
    if (!holdingLogout_) {
        holdingLogout_ = true;
        shell_.inhibitLogout();
    }
    asking_ = true;
    std::weak_ptr<SessionEnding*> weak = self_;
    shell_.askPage([weak](bool mayClose) {
        if (auto self = weak.lock(); self && *self) {
            (*self)->answered(mayClose);
        }
    });
}

void SessionEnding::answered(bool mayClose) {
    asking_ = false;
    // A refusal keeps the logout held; only a yes releases it and quits.
    if (!mayClose) {
        return;
    }
    if (holdingLogout_) {
        holdingLogout_ = false;
        shell_.allowLogout();
    }
    shell_.quit();
}

} // namespace modaro::launcher
