// The start-up sequence driven through fakes of its own ports only: a virtual clock,
// a probe the test answers by hand, a spawner, a log sink, the window look, and a
// shell that records what it was asked to do.
#include "launcher/app/identity.hpp"
#include "launcher/app/startup.hpp"
#include "launcher/app/theme.hpp"
#include "launcher/app/workbench_url.hpp"

#include <deque>
#include <gtest/gtest.h>
#include <map>

namespace modaro::launcher {
namespace {

// Each call appends a readable event line so a test can compare the whole order. Opening the
// workbench window sets mainWindow, so later hasMainWindow calls see it.
class RecordingShell : public StartupShell {
public:
    std::vector<std::string> events;
    bool mainWindow = false;
    std::string failureMessage, failureText;

    bool hasMainWindow() const override { return mainWindow; }
    void presentMainWindow() override { events.push_back("present main window"); }
    void prepareWorkbenchWindow() override { events.push_back("prepare workbench window"); }
    // The boolean is written out as "dark" or "light" so the theme decision shows in the event
    // text.
    void showStartupWindow(const std::string& title, const std::string& label, bool d) override {
        events.push_back("startup window: " + title + " | " + label + (d ? " | dark" : " | light"));
    }
    void closeStartupWindow() override { events.push_back("close startup window"); }
    void openWorkbenchWindow(const std::string& title, bool) override {
        mainWindow = true;
        events.push_back("workbench window: " + title);
    }
    void loadWorkbench(const std::string& url) override { events.push_back("load " + url); }
    void activateApplication() override { events.push_back("activate"); }
    void showStartFailure(const std::string& message, const std::string& informative) override {
        failureMessage = message;
        failureText = informative;
        events.push_back("failure alert");
    }
    void quit() override { events.push_back("quit"); }
};

// The look as the appearance answers it for a theme, a system preference and a
// language.
class FixedLook : public WindowLook {
public:
    Theme theme = Theme::dark;
    bool systemDark = false;
    bool english = false;
    // Title, titlebar and localized text go through the real helpers with the fixed version
    // "2.4.0", so the expected strings follow those helpers.
    std::string title() const override { return launcher::title(english, "2.4.0"); }
    bool darkTitlebar() const override { return launcher::darkTitlebar(theme, systemDark); }
    std::string localized(const std::string& chinese, const std::string& en) const override {
        return launcher::localized(english, chinese, en);
    }
};

// A clock under test control: tasks wait by due time and run only inside advance.
class VirtualLoop : public MainLoop {
public:
    double now = 1000; // uptime, seconds
    std::multimap<double, std::function<void()>> tasks;

    double uptime() const override { return now; }
    void after(double seconds, std::function<void()> task) override {
        // The multimap keeps tasks with equal due times in insertion order, so they run first in,
        // first out.
        tasks.emplace(now + seconds, std::move(task));
    }
    void advance(double seconds) {
        double until = now + seconds;
        // The clock jumps to each task's due time before it runs. A task scheduled from inside
        // another still runs in the same advance if it falls due in the window. The 1e-9 slack
        // lets 0.44 + 0.01 reach a task due 0.45 s later despite rounding.
        while (!tasks.empty() && tasks.begin()->first <= until + 1e-9) {
            // The node is taken out before its task runs, so the task may safely schedule more.
            auto node = tasks.extract(tasks.begin());
            now = node.key();
            node.mapped()();
        }
        // The clock ends at the requested time even when the last task ran earlier.
        now = until;
    }
};

// Holds each health request until the test answers it, in first-in, first-out order.
class ManualProbe : public HealthProbe {
public:
    struct Pending {
        std::string url;
        double timeout;
        std::function<void(std::optional<int>, std::string)> done;
    };
    std::deque<Pending> pending;
    int requests = 0;

    void get(const std::string& url, double timeout,
             std::function<void(std::optional<int>, std::string)> done) override {
        ++requests;
        pending.push_back({url, timeout, std::move(done)});
    }
    void answer(std::optional<int> status, std::string body = "") {
        // In a void helper, ASSERT only returns from the helper and does not end the test.
        ASSERT_FALSE(pending.empty()) << "no probe in flight";
        auto next = std::move(pending.front());
        pending.pop_front();
        next.done(status, std::move(body));
    }
    // A 200 reply naming the expected app and the standard edition, which the sequence treats as
    // its own service being ready.
    void answerReady() { answer(200, R"({"app":"Nimbra modaro workbench","edition":"standard"})"); }
    // No status is the form a failed or timed-out request takes.
    void answerNothing() { answer(std::nullopt); }
};

// Reads the spawner's running flag through a pointer, so changing spawner.running changes what the
// sequence sees.
class FakeChild : public ChildProcess {
public:
    explicit FakeChild(bool* running) : running_(running) {}
    bool isRunning() const override { return *running_; }

private:
    bool* running_;
};

// Returns the scripted error text, or records the command and keeps the exit callback for the test
// to fire.
class FakeSpawner : public ServiceSpawner {
public:
    std::optional<std::string> failWith;
    std::vector<ServiceCommand> commands;
    bool running = true;
    std::function<void(int)> onExit;

    std::variant<std::unique_ptr<ChildProcess>, std::string>
    spawn(const ServiceCommand& command, int fd, std::function<void(int)> exit) override {
        EXPECT_GE(fd, 0);
        if (failWith) {
            return *failWith;
        }
        commands.push_back(command);
        onExit = std::move(exit);
        return std::make_unique<FakeChild>(&running);
    }
};

class RecordingSink : public LogSink {
public:
    std::vector<std::pair<LogLevel, std::string>> lines;
    void write(LogLevel level, const std::string& message) override {
        lines.emplace_back(level, message);
    }
    // Needs an exact match of both level and message.
    bool has(LogLevel level, const std::string& message) const {
        return std::find(lines.begin(), lines.end(), std::make_pair(level, message)) != lines.end();
    }
};

// Fixture built from the fakes above. make rebuilds the sequence with a fresh context so a test
// can change language or theme.
class LauncherSequence : public ::testing::Test {
protected:
    RecordingShell shell;
    VirtualLoop loop;
    ManualProbe probe;
    FakeSpawner spawner;
    RecordingSink sink;
    FixedLook look;
    StartupLog log{sink, false};
    // A state folder named by process id, removed in TearDown.
    std::filesystem::path state =
        std::filesystem::temp_directory_path() / ("modaro-seq-" + std::to_string(::getpid()));
    LaunchContext context;
    std::unique_ptr<StartupSequence> startup;

    void make(bool english = false, Theme theme = Theme::dark) {
        context = LaunchContext{};
        context.bundleFolder = "/opt/Modaro";
        context.stateHome = state;
        context.dataHome = state / "data";
        context.releaseVersion = "2.4.0";
        context.buildVersion = "17";
        look.theme = theme;
        look.english = english;
        startup = std::make_unique<StartupSequence>(
            StartupSequence::Ports{{probe, spawner, loop, log}, shell, look}, context,
            workbenchAddress, defaultEdition);
    }
    void SetUp() override { make(); }
    void TearDown() override { std::filesystem::remove_all(state); }

    // Counts events beginning with prefix; rfind(prefix, 0) == 0 is a starts-with test.
    int count(const std::string& prefix) const {
        return static_cast<int>(
            std::count_if(shell.events.begin(), shell.events.end(),
                          [&](const std::string& e) { return e.rfind(prefix, 0) == 0; }));
    }
};

// launched only prepares the window and schedules the start. The probe goes out between 0.44 and
// 0.45 s later with a 0.7 s timeout. A ready answer then shows the startup window, opens the
// workbench, closes the startup window and loads the root URL, all without spawning.
TEST_F(LauncherSequence,
       PlainLaunchStartsOnceAfterThePauseAndOpensAHealthyServiceWithoutLaunching) {
    startup->launched();
    EXPECT_TRUE(sink.has(LogLevel::notice, "LaunchServices started version 2.4.0 build 17"));
    EXPECT_EQ(shell.events, std::vector<std::string>{"prepare workbench window"})
        << "prepared during the pause, nothing shown";
    loop.advance(0.44);
    EXPECT_EQ(shell.events.size(), 1u);
    loop.advance(0.01);
    ASSERT_EQ(probe.requests, 1);
    EXPECT_EQ(probe.pending.front().url, "http://127.0.0.1:9786/api/health");
    EXPECT_DOUBLE_EQ(probe.pending.front().timeout, 0.7);
    probe.answerReady();
    EXPECT_EQ(shell.events, (std::vector<std::string>{
                                "prepare workbench window",
                                "startup window: 衣境 2.4.0 | 正在启动 衣境 2.4.0… | dark",
                                "activate",
                                "workbench window: 衣境 2.4.0",
                                "close startup window",
                                "activate",
                                "load http://127.0.0.1:9786/",
                            }));
    EXPECT_TRUE(spawner.commands.empty());
    EXPECT_FALSE(startup->hasServer());
    EXPECT_FALSE(startup->opening());
    EXPECT_TRUE(sink.has(LogLevel::notice, "Local service is ready; opening the workbench window"));
}

// The delayed start and a start URL together probe only once. A second start URL, in upper case
// and without a trailing slash, or another start call during the probe changes nothing.
TEST_F(LauncherSequence, AStartUrlThatLaunchedTheAppStartsExactlyOnce) {
    startup->launched();
    startup->openUrls({"nimbra-modaro://start/"});
    loop.advance(1.0);
    EXPECT_EQ(count("startup window"), 1);
    EXPECT_EQ(probe.requests, 1);
    startup->openUrls({"NIMBRA-MODARO://START"}); // a second start URL while probing
    startup->start();
    EXPECT_EQ(count("startup window"), 1);
    EXPECT_EQ(probe.requests, 1);
}

// A URL with a query is not treated as a start URL. It quits an app that has not started, and the
// delayed start then sends no probe. Once start has run, such a URL does not quit.
TEST_F(LauncherSequence, OtherUrlQuitsAnIdleAppButNotOneThatIsStarting) {
    startup->launched();
    startup->openUrls({"nimbra-modaro://start?x=1"});
    loop.advance(1.0);
    EXPECT_EQ(shell.events, (std::vector<std::string>{"prepare workbench window", "quit"}));
    EXPECT_EQ(probe.requests, 0) << "the delayed start sees the URL and does nothing";

    make();
    // The shell is a fixture member, so the first part's events are cleared.
    shell.events.clear();
    startup->start();
    startup->openUrls({"nimbra-modaro://other"});
    EXPECT_EQ(count("quit"), 0);
}

// With the workbench window open, start only presents it and sends no new probe.
TEST_F(LauncherSequence, ReopenWithTheWorkbenchOpenOnlyBringsItForward) {
    startup->start();
    probe.answerReady();
    shell.events.clear();
    startup->start();
    EXPECT_EQ(shell.events, (std::vector<std::string>{"present main window"}));
    EXPECT_EQ(probe.requests, 1);
}

// A failed probe spawns the service with the port as its last argument and probes again at once.
// After each further failure, the next probe waits 0.35 s, and a 503 counts as a failure.
TEST_F(LauncherSequence, NoServiceLaunchesItAndPollsEveryPauseAfterAFailedProbeUntilReady) {
    startup->start();
    probe.answerNothing();
    ASSERT_EQ(spawner.commands.size(), 1u);
    EXPECT_EQ(spawner.commands[0].arguments.back(), "9786");
    EXPECT_TRUE(sink.has(LogLevel::notice, "Local service process started"));
    ASSERT_EQ(probe.requests, 2) << "the wait probes at once";
    probe.answerNothing();
    loop.advance(0.34);
    EXPECT_EQ(probe.requests, 2) << "no probe before the pause has passed";
    loop.advance(0.01);
    EXPECT_EQ(probe.requests, 3);
    probe.answer(503);
    loop.advance(0.35);
    probe.answerReady();
    EXPECT_EQ(count("workbench window"), 1);
    EXPECT_EQ(count("failure alert"), 0);
    loop.advance(5);
    // Four probes in all: the first check, the one right after the spawn, and two polls.
    EXPECT_EQ(probe.requests, 4) << "polling stops once ready";
    // The exit callback fires after ready and only writes a log line.
    spawner.onExit(3);
    EXPECT_TRUE(sink.has(LogLevel::info, "Local service exited with status 3"));
    EXPECT_EQ(count("workbench window"), 1) << "the exit only logs";
}

// Once the child reports not running, the next failed probe raises the failure alert and polling
// stops. In English mode the alert heading stays Chinese while the detail is English.
TEST_F(LauncherSequence, AServiceThatDiesBeforeReadyEndsTheWaitAtTheNextFailedProbe) {
    make(/*english=*/true);
    startup->start();
    probe.answerNothing();
    spawner.running = false;
    probe.answerNothing();
    EXPECT_EQ(count("failure alert"), 1);
    EXPECT_EQ(shell.failureMessage, "衣境未能启动");
    EXPECT_EQ(shell.failureText,
              "Reopen the app. If it still cannot start, see the application log in Console.");
    loop.advance(1);
    EXPECT_EQ(probe.requests, 2);
}

// Each round adds a 0.7 s timeout and a 0.35 s pause, about 1.05 s per probe, so 120 s gives
// roughly 114 probes. The cap of 200 only keeps the loop finite.
TEST_F(LauncherSequence, TheWaitGivesUpAfter120SecondsOfUptime) {
    startup->start();
    probe.answerNothing();
    for (int i = 0; i < 200 && !probe.pending.empty(); ++i) {
        loop.now += 0.7; // each probe times out
        probe.answerNothing();
        loop.advance(0.35);
    }
    EXPECT_EQ(count("failure alert"), 1);
    EXPECT_EQ(shell.failureText,
              "请重新打开软件。如果仍无法启动，可在「控制台」查看对应的应用日志。");
    EXPECT_GT(probe.requests, 100);
    EXPECT_LT(probe.requests, 120) << "about one probe every 1.05 s for 120 s";
}

// A ready reply naming another edition raises the alert, and no service is spawned.
TEST_F(LauncherSequence, AnotherEditionShowsTheDifferentVersionAlert) {
    startup->start();
    probe.answer(200, R"({"app":"Nimbra modaro workbench","edition":"studio"})");
    EXPECT_EQ(count("failure alert"), 1);
    EXPECT_EQ(shell.failureText,
              "另一个版本的衣境还在运行。请先在旧版中保存并退出，然后从「应用程序」重新打开新版。");
    EXPECT_TRUE(spawner.commands.empty());
}

// The spawn error goes to the log only as <private>. The alert is shown, no server is kept, and no
// wait probe follows.
TEST_F(LauncherSequence, ALaunchThatFailsIsLoggedPrivatelyAndAlerted) {
    spawner.failWith = "Failed to execute child process “/opt/python3” (No such file or directory)";
    startup->start();
    probe.answerNothing();
    EXPECT_TRUE(sink.has(LogLevel::error, "Local service could not start: <private>"));
    EXPECT_EQ(count("failure alert"), 1);
    EXPECT_FALSE(startup->hasServer());
    EXPECT_EQ(probe.requests, 1);
}

// The dark flag follows the theme: system uses the system preference, and light wins over a dark
// system. In English mode the label keeps its Chinese opening word.
TEST_F(LauncherSequence, TheStartupWindowFollowsTheThemeAndLanguage) {
    struct Case {
        Theme theme;
        bool systemDark;
        const char* expected;
    };
    const Case cases[] = {
        {Theme::system, false, "startup window: Modaro 2.4.0 | 正在启动 Modaro 2.4.0… | light"},
        {Theme::system, true, "startup window: Modaro 2.4.0 | 正在启动 Modaro 2.4.0… | dark"},
        {Theme::light, true, "startup window: Modaro 2.4.0 | 正在启动 Modaro 2.4.0… | light"},
    };
    for (const auto& c : cases) {
        make(/*english=*/true, c.theme);
        look.systemDark = c.systemDark;
        shell.events.clear();
        startup->start();
        EXPECT_EQ(shell.events.front(), c.expected);
    }
}

} // namespace
} // namespace modaro::launcher
