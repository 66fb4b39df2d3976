#pragma once

#include "launcher/app/window_closing.hpp"

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

namespace modaro::launcher::testing {

// The desktop as closing and quitting see it: one workbench window (id 1) with its
// web view, page answers held until the test delivers them, and every call recorded.
class RecordingClosingShell : public ClosingShell {
public:
    std::optional<WindowId> main = 1;
    bool webView = true;
    std::vector<WindowId> open{1};
    std::vector<std::string> events;
    std::deque<PageAnswer> pendingAnswers;

    std::optional<WindowId> mainWindow() const override { return main; }
    bool hasWorkbenchWebView() const override { return webView; }
    void callInWorkbenchPage(const AsyncCall& call, PageAnswer answer) override {
        events.push_back("ask: " + call.body + (call.arguments.empty() ? "" : " (with arguments)"));
        pendingAnswers.push_back(std::move(answer));
    }
    bool windowExists(WindowId window) const override {
        return std::find(open.begin(), open.end(), window) != open.end();
    }
    void closeWindow(WindowId window) override {
        events.push_back("close " + std::to_string(window));
    }
    void replyToQuit(bool quit) override { events.push_back(quit ? "quit" : "keep running"); }
    void removeWorkbenchMessageHandlers() override { events.push_back("remove handlers"); }
    void dropSharingPicker() override { events.push_back("drop sharing picker"); }
    void closeReleaseNotesPanel() override { events.push_back("close release notes"); }
    void forgetWorkbenchWindow() override {
        events.push_back("forget workbench window");
        main.reset();
        webView = false;
    }

    // The page's oldest outstanding answer arrives.
    void answer(std::optional<nlohmann::json> value,
                std::optional<std::string> failure = std::nullopt) {
        PageAnswer next = std::move(pendingAnswers.front());
        pendingAnswers.pop_front();
        next(std::move(value), std::move(failure));
    }
};

} // namespace modaro::launcher::testing
