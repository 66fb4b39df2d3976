// Closing the workbench window and quitting: the page's question, one at a time,
// and what is dropped with the window.
#include "appearance_fakes.hpp"
#include "closing_fakes.hpp"
#include "launcher/app/appearance.hpp"
#include "launcher/app/window_closing.hpp"

#include <gtest/gtest.h>

namespace modaro::launcher {
namespace {

using nlohmann::json;
using testing::LightSystem;
using testing::NoStore;
using testing::QuietAppearanceShell;
using testing::RecordingClosingShell;

// The event expected each time the page is asked its question; the tests count questions by how
// often this entry appears in the recorded events.
const std::string ask = std::string("ask: ") + prepareToCloseBody;
// The failure text that comes with no answer when the page's promise was collected unsettled;
// unlike other failures it keeps the window open and the application running.
const char* const collected = "Completion handler for function call is no longer reachable";

// Fixture for the tests that share one subject; the table tests build their own shell and
// WindowClosing per case but reuse appearance and previews from here.
class WindowClosingTest : public ::testing::Test {
protected:
    NoStore store;
    QuietAppearanceShell appearanceShell;
    LightSystem system;
    // Declared after store, appearanceShell and system because it is built from them and members
    // are initialised in declaration order.
    Appearance appearance{store, appearanceShell, system, Theme::dark, false, "2.4.0"};
    RecordingClosingShell shell;
    PreviewRegistry previews;
    // Held in a unique_ptr so a test can destroy the subject while a question is still outstanding
    // and then deliver the answer.
    std::unique_ptr<WindowClosing> closing =
        std::make_unique<WindowClosing>(shell, appearance, previews);
};

// Only a JSON false keeps the window: the string "false", 0, null, an empty object and an array
// holding false all let it close, and so does having no answer with no failure text.
TEST(PageAllowsClose, OnlyABooleanDecidesAndEverythingElseLetsItClose) {
    const std::vector<std::pair<std::optional<json>, bool>> cases{
        {json(true), true},    {json(false), false},   {std::nullopt, true}, // error or no hook
        {json("false"), true}, {json(0), true},        {json(1), true},
        {json(nullptr), true}, {json::object(), true}, {json::array({false}), true},
    };
    for (const auto& [answer, allowed] : cases) {
        EXPECT_EQ(pageAllowsClose(answer), allowed) << (answer ? answer->dump() : "(none)");
    }
    // The engine's failures: a hook that threw lets it close; a promise collected
    // unsettled is no answer and keeps the window.
    EXPECT_TRUE(pageAllowsClose(std::nullopt, "TypeError: undefined is not a function"));
    EXPECT_TRUE(pageAllowsClose(std::nullopt, "The workbench page is no longer open."));
    EXPECT_FALSE(pageAllowsClose(std::nullopt,
                                 "Completion handler for function call is no longer reachable"));
}

// Each case gets a fresh shell and subject, so events and pending answers from one case cannot
// reach the next.
TEST_F(WindowClosingTest, ACloseRequestAsksThePageOnceAndItsAnswerDecides) {
    struct Case {
        const char* name;
        std::optional<json> answer;
        std::vector<std::string> events;
        const char* failure = nullptr;
    };
    const std::vector<Case> cases{
        {"true closes", json(true), {ask, "close 1"}},
        {"false keeps", json(false), {ask}},
        {"no hook or an error closes", std::nullopt, {ask, "close 1"}, "TypeError: oops"},
        {"a text closes", json("no"), {ask, "close 1"}},
        {"a question never answered keeps", std::nullopt, {ask}, collected},
    };
    for (const auto& c : cases) {
        RecordingClosingShell fresh;
        WindowClosing subject(fresh, appearance, previews);
        // False here means the close is put off until the page answers, not refused;
        // preparingWindowClose reports that wait.
        EXPECT_FALSE(subject.windowShouldClose(1)) << c.name;
        EXPECT_TRUE(subject.preparingWindowClose()) << c.name;
        // A second close request (a double click) while the page is asked: no question.
        EXPECT_FALSE(subject.windowShouldClose(1)) << c.name;
        // A single pending answer after two requests shows the second request asked nothing.
        ASSERT_EQ(fresh.pendingAnswers.size(), 1u) << c.name;
        EXPECT_EQ(fresh.events, std::vector<std::string>{ask})
            << "nothing closes before the answer";
        // A failure text is passed only for the cases that have one; an absent answer without one
        // stands for a page with no hook.
        fresh.answer(c.answer, c.failure ? std::optional<std::string>(c.failure) : std::nullopt);
        EXPECT_FALSE(subject.preparingWindowClose()) << c.name;
        // The answer alone decides whether "close 1" follows the question; the waiting state ends
        // either way.
        EXPECT_EQ(fresh.events, c.events) << c.name;
    }
}

// A false answer ends the wait, so the next request is asked afresh instead of being taken for the
// second click of a double click.
TEST_F(WindowClosingTest, AfterAFalseAnswerTheNextCloseAsksAgain) {
    EXPECT_FALSE(closing->windowShouldClose(1));
    shell.answer(json(false));
    EXPECT_FALSE(closing->windowShouldClose(1));
    // Only the second question is still waiting; the first was answered.
    ASSERT_EQ(shell.pendingAnswers.size(), 1u);
    shell.answer(json(true));
    EXPECT_EQ(shell.events, (std::vector<std::string>{ask, ask, "close 1"}));
}

// Three cases close at once: a window other than 1, window 1 without its web view, and window 1
// after shell.main is reset; none of them asks or starts a wait.
TEST_F(WindowClosingTest, WindowsThatAreNotTheWorkbenchPageCloseWithoutAQuestion) {
    EXPECT_TRUE(closing->windowShouldClose(7)) << "a preview window";
    shell.webView = false;
    EXPECT_TRUE(closing->windowShouldClose(1)) << "the workbench window without its web view";
    shell.main.reset();
    shell.webView = true;
    EXPECT_TRUE(closing->windowShouldClose(1));
    EXPECT_TRUE(shell.events.empty());
    EXPECT_FALSE(closing->preparingWindowClose());
}

// An answer that arrives after the window left shell.open records no close, yet still ends the
// wait.
TEST_F(WindowClosingTest, ALateAnswerClosesNothingThatIsGone) {
    closing->windowShouldClose(1);
    shell.open.clear(); // the window went another way meanwhile
    shell.answer(json(true));
    EXPECT_EQ(shell.events, std::vector<std::string>{ask});
    EXPECT_FALSE(closing->preparingWindowClose());

    closing->windowShouldClose(1);
    // With the subject destroyed first, the answer delivered afterwards must record nothing.
    closing.reset(); // the application ended first
    shell.answer(json(true));
    EXPECT_EQ(shell.events, (std::vector<std::string>{ask, ask}));
}

// Window 9 is registered with 7 as its opener, so it is recorded under the workbench window's
// chain without being opened directly from 1.
TEST_F(WindowClosingTest, TheWorkbenchWindowTakesItsStateAlongAndEveryWindowLeavesThePreviews) {
    previews.opened(7, 1);
    previews.opened(8, 1);
    previews.opened(9, 7); // opened from preview 7: belongs to the workbench window too
    appearance.pagePreferencesReported(Theme::light, false);
    ASSERT_TRUE(appearance.workbenchPreferencesReady());
    // Closing a preview only removes it from the registry: no shell events and the page's
    // preferences stay ready.
    closing->windowWillClose(7);
    EXPECT_TRUE(shell.events.empty());
    EXPECT_FALSE(previews.isPreview(7));
    EXPECT_EQ(previews.all(), (std::vector<WindowId>{8, 9})) << "the other previews stay open";
    EXPECT_TRUE(appearance.workbenchPreferencesReady()) << "a preview leaves the page's state";
    // Closing the workbench window runs four teardown steps in this order and clears the page's
    // preferences, but previews 8 and 9 stay registered.
    closing->windowWillClose(1);
    EXPECT_EQ(shell.events,
              (std::vector<std::string>{"remove handlers", "drop sharing picker",
                                        "close release notes", "forget workbench window"}));
    EXPECT_FALSE(appearance.workbenchPreferencesReady());
    EXPECT_EQ(previews.all(), (std::vector<WindowId>{8, 9}))
        << "closing the workbench window leaves its previews open";
    closing->windowWillClose(8);
    // A window no longer registered is ignored, so a repeated report leaves the list unchanged.
    closing->windowWillClose(8); // a second report of the same close changes nothing
    EXPECT_EQ(previews.all(), (std::vector<WindowId>{9}));
}

// Quitting follows the close rules: the first request returns later and asks, a second one returns
// alreadyAsking without a new question, and the answer turns into "quit" or "keep running".
TEST_F(WindowClosingTest, QuittingAsksThePageWhileItsWindowIsOpen) {
    struct Case {
        const char* name;
        std::optional<json> answer;
        const char* reply;
        const char* failure = nullptr;
    };
    const std::vector<Case> cases{
        {"true quits", json(true), "quit"},
        {"false keeps running", json(false), "keep running"},
        {"no hook or an error quits", std::nullopt, "quit", "TypeError: oops"},
        {"a number quits", json(0), "quit"},
        {"a question never answered keeps running", std::nullopt, "keep running", collected},
    };
    for (const auto& c : cases) {
        RecordingClosingShell fresh;
        WindowClosing subject(fresh, appearance, previews);
        // Each case gets a fresh shell and subject, so its events begin with this one question.
        EXPECT_EQ(subject.applicationShouldTerminate(), QuitReply::later) << c.name;
        EXPECT_EQ(subject.applicationShouldTerminate(), QuitReply::alreadyAsking) << c.name;
        EXPECT_EQ(fresh.events, std::vector<std::string>{ask}) << c.name;
        fresh.answer(c.answer, c.failure ? std::optional<std::string>(c.failure) : std::nullopt);
        EXPECT_EQ(fresh.events, (std::vector<std::string>{ask, c.reply})) << c.name;
        EXPECT_FALSE(subject.quitPending()) << c.name;
    }
}

// With no web view there is nothing to ask, so the reply is now and "quit" is recorded at once.
TEST_F(WindowClosingTest, QuittingWithoutTheWorkbenchPageEndsAtOnce) {
    shell.webView = false; // only preview windows, or nothing, are open
    EXPECT_EQ(closing->applicationShouldTerminate(), QuitReply::now);
    EXPECT_EQ(shell.events, std::vector<std::string>{"quit"});
}

// A quit during a pending close asks its own question; a false answer to the close ends only the
// close's wait and leaves the quit pending until its own answer.
TEST_F(WindowClosingTest, AQuitWhileACloseIsAskedAsksAgainAndEachAnswerGoesItsOwnWay) {
    closing->windowShouldClose(1);
    EXPECT_EQ(closing->applicationShouldTerminate(), QuitReply::later);
    ASSERT_EQ(shell.pendingAnswers.size(), 2u);
    shell.answer(json(false)); // the close's answer
    EXPECT_FALSE(closing->preparingWindowClose());
    EXPECT_TRUE(closing->quitPending());
    shell.answer(json(false)); // the quit's answer
    EXPECT_EQ(shell.events, (std::vector<std::string>{ask, ask, "keep running"}));
}

} // namespace
} // namespace modaro::launcher
