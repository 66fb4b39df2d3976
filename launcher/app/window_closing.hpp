#pragma once

#include "launcher/app/page_scripts.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace modaro::launcher {

class Appearance;

// The asynchronous function body that asks the page whether it may close (form D,
// no arguments). A page without the hook answers true.
inline constexpr const char* prepareToCloseBody =
    "return await window.modaroPrepareToClose?.() ?? true";

// Whether a failed page call failed because its promise can never settle: the engine
// collected it unanswered ("Completion handler for function call is no longer
// reachable"). That is not an answer.
bool pageNeverAnswered(std::string_view failure);

// The page's answer to that question: a Boolean decides; anything else (no value, an
// error, a text or a number) lets the close or the quit go ahead, so a page whose
// hook is missing or broken never blocks it. A question the page never answers keeps
// the window: work not yet saved must not be lost to a garbage collection.
bool pageAllowsClose(const std::optional<nlohmann::json>& answer,
                     const std::optional<std::string>& failure = std::nullopt);

// A window as the closing rules tell windows apart. Never reused for another window
// while the application runs, so a late answer cannot reach a newer window.
using WindowId = std::uint64_t;

// What closing and quitting need from the desktop.
class ClosingShell {
public:
    using PageAnswer = std::function<void(std::optional<nlohmann::json> value,
                                          std::optional<std::string> failure)>;
    virtual ~ClosingShell() = default;

    virtual std::optional<WindowId> mainWindow() const = 0;
    virtual bool hasWorkbenchWebView() const = 0;
    // Runs the body in the workbench page's main frame and own world; answer runs
    // exactly once, later, on the main thread (no value for an error or no page, and
    // the engine's description of an error).
    virtual void callInWorkbenchPage(const AsyncCall& call, PageAnswer answer) = 0;
    virtual bool windowExists(WindowId window) const = 0;
    // Closes the window without asking anyone again.
    virtual void closeWindow(WindowId window) = 0;
    // Ends the application now (true) or lets it run on (false).
    virtual void replyToQuit(bool quit) = 0;

    // What goes with the workbench window, in the order it is dropped.
    virtual void removeWorkbenchMessageHandlers() = 0;
    virtual void dropSharingPicker() = 0;
    virtual void closeReleaseNotesPanel() = 0;
    virtual void forgetWorkbenchWindow() = 0;
    // Any closed window leaves the preview windows.
    virtual void removeFromPreviews(WindowId window) = 0;
};

enum class QuitReply { now, later, alreadyAsking };

// Closing the workbench window and quitting: both ask the page first, and only its
// answer lets them go ahead. One window-close question at a time; the answer holds
// this object weakly, so a late one after the application's end does nothing.
class WindowClosing {
public:
    WindowClosing(ClosingShell& shell, Appearance& appearance);
    ~WindowClosing();
    WindowClosing(const WindowClosing&) = delete;
    WindowClosing& operator=(const WindowClosing&) = delete;

    // Asks the page in the workbench web view; done gets its answer exactly once.
    void prepareToClose(std::function<void(bool mayClose)> done);
    // A close request for the window: true closes it at once; false keeps it open
    // (the page is being asked, and its true answer closes it later).
    bool windowShouldClose(WindowId window);
    // The window has closed: what belonged to it is dropped.
    void windowWillClose(WindowId window);
    // A quit request: now quits at once; later waits for the page's answer; while an
    // answer is awaited a further request asks nothing again.
    QuitReply applicationShouldTerminate();

    bool preparingWindowClose() const { return preparingWindowClose_; }
    bool quitPending() const { return quitPending_; }

private:
    ClosingShell& shell_;
    Appearance& appearance_;
    bool preparingWindowClose_ = false;
    bool quitPending_ = false;
    std::shared_ptr<WindowClosing*> self_;
};

} // namespace modaro::launcher
