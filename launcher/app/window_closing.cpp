/*
 * Routes closing the workbench window and quitting the application through a question to the page.
 * prepareToClose sends prepareToCloseBody through ClosingShell and turns the reply into a Boolean.
 * windowShouldClose and applicationShouldTerminate each keep a flag, so only one question of each
 * kind is outstanding at a time; the flag is cleared when the answer arrives. Callbacks hold
 * self_, a shared pointer to this object that the destructor nulls, so answers arriving after
 * destruction are dropped.
 */
#include "launcher/app/window_closing.hpp"

#include "launcher/app/appearance.hpp"

namespace modaro::launcher {

bool pageNeverAnswered(std::string_view failure) {
    // Matched as a substring, so the engine's error text may carry more around this phrase.
    return failure.find("Completion handler for function call is no longer reachable") !=
           std::string_view::npos;
}

bool pageAllowsClose(const std::optional<nlohmann::json>& answer,
                     const std::optional<std::string>& failure) {
    // A call that can never settle refuses the close. Any other failure falls through to true,
    // because it carries no Boolean value.
    if (failure && pageNeverAnswered(*failure)) {
        return false;
    }
    if (answer && answer->is_boolean()) {
        // Only a JSON Boolean decides; the string "false" or the number 0 still reaches the final
        // true.
        return answer->get<bool>();
    }
    return true;
}

WindowClosing::WindowClosing(ClosingShell& shell, Appearance& appearance, PreviewRegistry& previews)
    : shell_(shell), appearance_(appearance), previews_(previews),
      self_(std::make_shared<WindowClosing*>(this)) {}

WindowClosing::~WindowClosing() {
    *self_ = nullptr;
}

void WindowClosing::prepareToClose(std::function<void(bool mayClose)> done) {
    // No arguments: the body is the program's own text.
    shell_.callInWorkbenchPage(AsyncCall{prepareToCloseBody, {}},
                               [done = std::move(done)](std::optional<nlohmann::json> value,
                                                        std::optional<std::string> failure) {
                                   done(pageAllowsClose(value, failure));
                               });
}

bool WindowClosing::windowShouldClose(WindowId window) {
    // Any window that is not the main one, and a main window that has no web view, closes without
    // the page being asked.
    if (shell_.mainWindow() != window || !shell_.hasWorkbenchWebView()) {
        return true; // preview windows, and a workbench window without its page
    }
    if (!preparingWindowClose_) {
        preparingWindowClose_ = true;
        prepareToClose([self = self_, window](bool mayClose) {
            WindowClosing* closing = *self;
            if (!closing) {
                return;
            }
            // The flag is cleared whatever the answer, so a refused close can be requested again.
            closing->preparingWindowClose_ = false;
            // The window may have gone while the page was being asked. Because a WindowId is never
            // reused, an id that still exists still names this window.
            if (mayClose && closing->shell_.windowExists(window)) {
                closing->shell_.closeWindow(window);
            }
        });
    }
    // Open until the page's answer closes it; a second request while it is being
    // asked asks nothing.
    return false;
}

void WindowClosing::windowWillClose(WindowId window) {
    // Resources that belong only to the workbench window are dropped in the order ClosingShell
    // lists them. After that, every closed window, main or not, is removed from the previews.
    if (shell_.mainWindow() == window) {
        shell_.removeWorkbenchMessageHandlers();
        shell_.dropSharingPicker();
        shell_.closeReleaseNotesPanel();
        appearance_.workbenchWindowClosed();
        shell_.forgetWorkbenchWindow();
    }
    previews_.closed(window);
}

QuitReply WindowClosing::applicationShouldTerminate() {
    if (!shell_.hasWorkbenchWebView()) {
        // With no web view there is no page to ask, so the quit is confirmed at once; the reply
        // now tells the caller it has already been answered.
        shell_.replyToQuit(true);
        return QuitReply::now;
    }
    if (quitPending_) {
        return QuitReply::alreadyAsking;
    }
    quitPending_ = true;
    prepareToClose([self = self_](bool mayQuit) {
        WindowClosing* closing = *self;
        if (!closing) {
            return;
        }
        closing->quitPending_ = false;
        // The flag is cleared before replying, so after replyToQuit(false) lets the application
        // run on, a later quit asks the page again.
        closing->shell_.replyToQuit(mayQuit);
    });
    return QuitReply::later;
}

} // namespace modaro::launcher
