/*
 * Drives `SessionEnding` through a `SessionShell` that records each call in order and holds the
 * page's answers until the test gives them. Each `queryEnd` saves the window size first. Only when
 * a workbench page exists does it hold up the logout and ask the page, at most one question at a
 * time. A true answer allows the logout and quits, while a false one keeps the logout held until a
 * later query asks again.
 */
#include "launcher/app/session_ending.hpp"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace modaro::launcher {
namespace {

// Records each call in order; the page's answers wait until the test gives them.
class RecordingSession final : public SessionShell {
public:
    // The value returned by `hasWorkbenchPage`; false means there is nothing to ask.
    bool page = true;
    std::vector<std::string> calls;
    // Pending answers in the order they were asked, answered oldest first by `answer`.
    std::vector<std::function<void(bool)>> questions;

    bool hasWorkbenchPage() const override { return page; }
    void askPage(std::function<void(bool)> done) override {
        calls.emplace_back("ask");
        questions.push_back(std::move(done));
    }
    void saveWindowSize() override { calls.emplace_back("save size"); }
    void inhibitLogout() override { calls.emplace_back("inhibit"); }
    void allowLogout() override { calls.emplace_back("allow"); }
    void quit() override { calls.emplace_back("quit"); }

    // Removes the oldest callback before calling it, so the callback may queue a new question. At
    // least one question must be pending.
    void answer(bool mayClose) {
        auto done = std::move(questions.front());
        questions.erase(questions.begin());
        done(mayClose);
    }
};

using Calls = std::vector<std::string>;

TEST(SessionEnding, TheSessionEndsAsThePageAnswers) {
    struct Case {
        const char* name;
        bool page;
        // The page's answer to each question, in turn; each step is one query.
        std::vector<bool> answers;
        Calls calls;
    };
    // In the last case, the second query saves the size and asks again, but does not inhibit
    // again, because the logout is still held from the first.
    const Case cases[] = {
        {"no page: nothing to lose", false, {}, {"save size"}},
        {"the page allows it", true, {true}, {"save size", "inhibit", "ask", "allow", "quit"}},
        {"the page keeps its work: the logout stays held up",
         true,
         {false},
         {"save size", "inhibit", "ask"}},
        {"refused, then allowed at the next query",
         true,
         {false, true},
         {"save size", "inhibit", "ask", "save size", "ask", "allow", "quit"}},
    };
    for (const auto& c : cases) {
        RecordingSession shell;
        shell.page = c.page;
        SessionEnding ending(shell);
        ending.queryEnd();
        // The first query is made before the loop, and each later answer is preceded by a new
        // query.
        for (std::size_t i = 0; i < c.answers.size(); ++i) {
            if (i > 0) {
                ending.queryEnd();
            }
            shell.answer(c.answers[i]);
        }
        EXPECT_EQ(shell.calls, c.calls) << c.name;
        // Every question that was asked has been answered.
        EXPECT_TRUE(shell.questions.empty()) << c.name;
    }
}

TEST(SessionEnding, AQueryWhileThePageIsAskedAsksNothingAgain) {
    RecordingSession shell;
    SessionEnding ending(shell);
    ending.queryEnd();
    ending.queryEnd();
    // The second query saves the size again but asks nothing while the first question is still
    // open. The single answer then releases the logout and quits.
    EXPECT_EQ(shell.calls, (Calls{"save size", "inhibit", "ask", "save size"}));
    EXPECT_TRUE(ending.asking());
    EXPECT_TRUE(ending.holdingLogout());
    shell.answer(true);
    EXPECT_FALSE(ending.holdingLogout());
    EXPECT_EQ(shell.calls.back(), "quit");
}

TEST(SessionEnding, AnAnswerAfterTheEndDoesNothing) {
    RecordingSession shell;
    {
        SessionEnding ending(shell);
        ending.queryEnd();
    }
    // The callback outlives the `SessionEnding` that asked, and answering it afterwards must
    // record no further calls.
    shell.answer(true);
    EXPECT_EQ(shell.calls, (Calls{"save size", "inhibit", "ask"}));
}

} // namespace
} // namespace modaro::launcher
