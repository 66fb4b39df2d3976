#include "launcher/app/health.hpp"
#include "launcher/app/identity.hpp"
#include "launcher/app/proxy_rule.hpp"
#include "launcher/app/startup_log.hpp"
#include "launcher/app/theme.hpp"
#include "launcher/app/titlebar_style.hpp"
#include "launcher/app/url_rule.hpp"
#include "launcher/app/web_process.hpp"
#include "launcher/app/window_geometry.hpp"
#include "launcher/app/workbench_url.hpp"

#include <gtest/gtest.h>

namespace modaro::launcher {
namespace {

TEST(UrlRule, OnlyTheStartAddressStartsTheWorkbench) {
    struct Case {
        const char* url;
        bool start;
    };
    const Case cases[] = {
        {"nimbra-modaro://start", true},
        {"nimbra-modaro://start/", true}, // GLib adds the slash
        {"NIMBRA-MODARO://START/", true},
        {"Nimbra-Modaro://Start", true},
        {"nimbra-modaro://start?x=1", false},
        {"nimbra-modaro://start/?x=1", false},
        {"nimbra-modaro://start/project", false},
        {"nimbra-modaro://open", false},
        {"nimbra-modaro://start//", false},
        {"https://start", false},
        {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isStartUrl(c.url), c.start) << c.url;
    }
}

// What reaches GIO: its normalising must not turn another URL into the start address.
TEST(UrlRule, OnlyTheStartAddressAsWrittenReachesGioAsItself) {
    struct Case {
        const char* argument;
        bool kept;
    };
    const Case cases[] = {
        {"nimbra-modaro://start", true},     {"NIMBRA-MODARO://Start/", true},
        {"nimbra-modaro://start//", false},  {"nimbra-modaro://start/.", false},
        {"nimbra-modaro://start/..", false}, {"nimbra-modaro://start/%2e", false},
        {"nimbra-modaro://%73tart", false},  {"nimbra-modaro://st%61rt/", false},
        {"Nimbra-Modaro:start", false},      {"/home/user/photo.jpg", true},
        {"https://example.com/start", true},
    };
    for (const auto& c : cases) {
        std::string passed = openArgumentAsGiven(c.argument);
        EXPECT_EQ(passed == c.argument, c.kept) << c.argument;
        if (!c.kept) {
            EXPECT_FALSE(isStartUrl(passed)) << c.argument;
        }
    }
}

TEST(WebProcessEnd, ACrashOrTheMemoryLimitIsToldAndReloadedOurOwnEndIsNot) {
    struct Case {
        WebProcessEnd end;
        bool reload;
        bool tell;
    };
    const Case cases[] = {
        {WebProcessEnd::crashed, true, true},
        {WebProcessEnd::exceededMemoryLimit, true, true},
        {WebProcessEnd::endedByApplication, false, false},
    };
    for (const auto& c : cases) {
        auto response = respondToWebProcessEnd(c.end);
        EXPECT_EQ(response.reload, c.reload);
        EXPECT_EQ(response.tell, c.tell);
        EXPECT_EQ(response.chinese.empty(), !c.tell);
        EXPECT_EQ(response.english.empty(), !c.tell);
    }
    EXPECT_NE(respondToWebProcessEnd(WebProcessEnd::crashed).english,
              respondToWebProcessEnd(WebProcessEnd::exceededMemoryLimit).english);
}

TEST(UrlRule, OtherUrlsQuitOnlyAnIdleApplication) {
    const std::vector<std::string> other{"nimbra-modaro://open"};
    EXPECT_EQ(decideOpenedUrls(other, false, false), OpenedUrlsAction::quit);
    EXPECT_EQ(decideOpenedUrls(other, true, false), OpenedUrlsAction::ignore);
    EXPECT_EQ(decideOpenedUrls(other, false, true), OpenedUrlsAction::ignore);
    EXPECT_EQ(decideOpenedUrls({"file:///tmp/x", "nimbra-modaro://start/"}, false, false),
              OpenedUrlsAction::start)
        << "any start URL of the list starts";
    EXPECT_EQ(decideOpenedUrls({"nimbra-modaro://START"}, false, true), OpenedUrlsAction::start);
}

TEST(HealthDecision, NeedsStatus200AndTheRightAppThenComparesTheEdition) {
    struct Case {
        std::optional<int> status;
        const char* body;
        WorkbenchHealth expected;
    };
    const Case cases[] = {
        {200, R"({"app":"Nimbra modaro workbench","edition":"standard","version":"9","build":"1"})",
         WorkbenchHealth::ready},
        {200, R"({"app":"Nimbra modaro workbench"})", WorkbenchHealth::ready}, // edition absent
        {200, R"({"app":"Nimbra modaro workbench","edition":"studio"})",
         WorkbenchHealth::differentBuild},
        {200, R"({"app":"Nimbra modaro workbench","edition":"Standard"})",
         WorkbenchHealth::differentBuild},
        {200, R"({"app":"Nimbra modaro workbench","edition":"standard","ready":true})",
         WorkbenchHealth::unavailable}, // one non-string member voids the body
        {200, R"({"app":"Nimbra modaro workbench","edition":"standard","n":1})",
         WorkbenchHealth::unavailable},
        {200, R"({"app":"Nimbra modaro workbench","meta":{}})", WorkbenchHealth::unavailable},
        {200, R"({"app":"Other service","edition":"standard"})", WorkbenchHealth::unavailable},
        {200, R"({"edition":"standard"})", WorkbenchHealth::unavailable},
        {200, "Nimbra modaro workbench", WorkbenchHealth::unavailable},
        {200, R"(["Nimbra modaro workbench"])", WorkbenchHealth::unavailable},
        {200, "", WorkbenchHealth::unavailable},
        {503, R"({"app":"Nimbra modaro workbench","edition":"standard"})",
         WorkbenchHealth::unavailable},
        {204, R"({"app":"Nimbra modaro workbench"})", WorkbenchHealth::unavailable},
        {std::nullopt, "", WorkbenchHealth::unavailable},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(decideHealth(c.status, parseHealthBody(c.body), "standard"), c.expected)
            << c.status.value_or(-1) << " " << c.body;
    }
}

TEST(IsWorkbench, ComparesSchemeHostAndPortExactly) {
    struct Case {
        const char* url;
        bool workbench;
    };
    const Case cases[] = {
        {"http://127.0.0.1:9786/", true},
        {"http://127.0.0.1:9786", true},
        {"http://127.0.0.1:9786/camera.html", true},
        {"http://127.0.0.1:9786/api/projects?x=1#top", true},
        {"https://127.0.0.1:9786/", false},
        {"http://localhost:9786/", false},
        {"http://127.0.0.1/", false}, // no port stated
        {"http://127.0.0.1:80/", false},
        {"http://127.0.0.1:9787/", false},
        {"HTTP://127.0.0.1:9786/", false}, // exact, case-sensitive
        {"http://user@127.0.0.1:9786/", true},
        {"http://127.0.0.1:9786@evil.example/", false},
        {"file:///127.0.0.1:9786/", false},
        {"about:blank", false},
        {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isWorkbench(c.url), c.workbench) << c.url;
    }
    EXPECT_EQ(workbenchEndpoint("api/health"), "http://127.0.0.1:9786/api/health");
}

TEST(WindowGeometry, CapsAtTheScreenShareAndKeepsTheMinimumWithinTheWindow) {
    struct Case {
        Size requested;
        std::optional<Size> visible;
        WindowGeometry expected;
    };
    const Case cases[] = {
        {{1440, 900}, Size{1024, 640}, {{962.56, 601.6}, {640, 460}}},
        {{1440, 900}, Size{600, 400}, {{564, 376}, {564, 376}}},
        {{1440, 900}, Size{2560, 1440}, {{1440, 900}, {640, 460}}},
        {{1440, 900}, std::nullopt, {{1203.2, 752}, {640, 460}}},
        {{1080, 860}, Size{1920, 1080}, {{1080, 860}, {640, 460}}},
    };
    for (const auto& c : cases) {
        auto g = windowGeometry(c.requested, c.visible);
        EXPECT_DOUBLE_EQ(g.size.width, c.expected.size.width);
        EXPECT_DOUBLE_EQ(g.size.height, c.expected.size.height);
        EXPECT_DOUBLE_EQ(g.minimum.width, c.expected.minimum.width);
        EXPECT_DOUBLE_EQ(g.minimum.height, c.expected.minimum.height);
    }
}

TEST(SavedFrame, RoundTripsAndRejectsJunk) {
    EXPECT_EQ(parseSavedFrame(formatSavedFrame({900, 700, false})), (SavedFrame{900, 700, false}));
    EXPECT_EQ(parseSavedFrame(formatSavedFrame({1200, 800, true})), (SavedFrame{1200, 800, true}));
    for (const char* junk : {"", "900", "0 700", "-5 700", "900 700 huge", "wide tall"}) {
        EXPECT_EQ(parseSavedFrame(junk), std::nullopt) << junk;
    }
    EXPECT_EQ(workbenchAutosaveName("standard"), "Nimbra Modaro Assistant standard");
}

TEST(InitialPreferences, ThemeFallsBackToDarkAndOnlyExactEnSelectsEnglish) {
    EXPECT_EQ(initialTheme(std::nullopt), Theme::dark);
    EXPECT_EQ(initialTheme(""), Theme::dark);
    EXPECT_EQ(initialTheme("Light"), Theme::dark);
    EXPECT_EQ(initialTheme("aqua"), Theme::dark);
    EXPECT_EQ(initialTheme("light"), Theme::light);
    EXPECT_EQ(initialTheme("system"), Theme::system);
    EXPECT_EQ(initialTheme("dark"), Theme::dark);

    EXPECT_TRUE(initialEnglish("en"));
    for (auto other : {"EN", "en-US", "en_GB", "zh-CN", "", " en"}) {
        EXPECT_FALSE(initialEnglish(std::string(other))) << other;
    }
    EXPECT_FALSE(initialEnglish(std::nullopt));
}

TEST(Appearance, DarkTitlebarFollowsTheThemeOrTheSystem) {
    EXPECT_TRUE(darkTitlebar(Theme::dark, false));
    EXPECT_FALSE(darkTitlebar(Theme::light, true));
    EXPECT_TRUE(darkTitlebar(Theme::system, true));
    EXPECT_FALSE(darkTitlebar(Theme::system, false));
    EXPECT_EQ(titlebarColors(true).background, (Rgba{0.15, 0.16, 0.19, 1}));
    EXPECT_EQ(titlebarColors(false).background, (Rgba{0.96, 0.97, 0.98, 1}));
    EXPECT_EQ(cssColor(titlebarColors(true).stripEdge), "rgba(0,0,0,0.42)");
    EXPECT_EQ(cssColor(titlebarColors(false).title), "rgba(63.75,63.75,63.75,1)");
    // The window's buttons take the title's colour in each look, so they show on the bar.
    const std::string css = workbenchStyleSheet();
    for (bool dark : {true, false}) {
        std::string rule = std::string("window.") + (dark ? "modaro-dark" : "modaro-light") +
                           " headerbar.workbench-titlebar windowcontrols button { color: " +
                           cssColor(titlebarColors(dark).title) + "; }";
        EXPECT_NE(css.find(rule), std::string::npos) << rule;
    }
}

TEST(Identity, TitleAndStartupLabelFollowTheLanguage) {
    EXPECT_EQ(title(false, "2.4.0"), "衣境 2.4.0");
    EXPECT_EQ(title(true, "2.4.0"), "Modaro 2.4.0");
    EXPECT_EQ(title(true, ""), "Modaro ");
    EXPECT_EQ(startupLabel(title(true, "2.4.0")), "正在启动 Modaro 2.4.0…");
    EXPECT_EQ(localized(true, "中文", "English"), "English");
    EXPECT_EQ(localized(false, "中文", "English"), "中文");
}

TEST(StartupLogFormat, RedactsPrivateArgumentsUnlessAllowed) {
    std::vector<LogArgument> args{{"2.4.0"}, {"17"}};
    EXPECT_EQ(
        renderLogMessage("LaunchServices started version %{public}s build %{public}s", args, false),
        "LaunchServices started version 2.4.0 build 17");
    std::vector<LogArgument> secret{{"/home/ann/x: denied", true}};
    EXPECT_EQ(renderLogMessage("Local service could not start: %{private}s", secret, false),
              "Local service could not start: <private>");
    EXPECT_EQ(renderLogMessage("Local service could not start: %{private}s", secret, true),
              "Local service could not start: /home/ann/x: denied");
    EXPECT_EQ(renderLogMessage("Local service exited with status %{public}d", {{"3"}}, false),
              "Local service exited with status 3");
}

TEST(WebProxyRule, LoopbackNeverGoesThroughAProxyTheEnvironmentNames) {
    using Mode = WebProxyRule::Mode;
    const std::vector<std::string> loopback{"localhost", "127.0.0.0/8", "::1"};
    struct Case {
        const char* what;
        Environment environment;
        WebProxyRule expected;
    };
    const Case cases[] = {
        {"no proxy variable: the desktop's settings", {{"PATH", "/usr/bin"}}, {}},
        {"blank variables count as unset", {{"http_proxy", " "}, {"no_proxy", ""}}, {}},
        {"upper-case HTTP_PROXY is ignored, as command-line tools do",
         {{"HTTP_PROXY", "http://cgi-header:1"}},
         {}},
        {"http_proxy without no_proxy",
         {{"http_proxy", "http://proxy:3128"}},
         {Mode::custom, "", {{"http", "http://proxy:3128"}}, loopback}},
        {"each scheme its own, all_proxy for the rest, no_proxy added after loopback",
         {{"http_proxy", "http://a:1"},
          {"HTTPS_PROXY", "http://b:2"},
          {"ALL_PROXY", "socks5://c:3"},
          {"NO_PROXY", " .corp.example , 10.0.0.0/8,,localhost"}},
         {Mode::custom,
          "socks5://c:3",
          {{"http", "http://a:1"}, {"https", "http://b:2"}},
          {"localhost", "127.0.0.0/8", "::1", ".corp.example", "10.0.0.0/8"}}},
        {"lower case wins over upper case",
         {{"https_proxy", "http://lower:1"}, {"HTTPS_PROXY", "http://upper:2"}},
         {Mode::custom, "", {{"https", "http://lower:1"}}, loopback}},
        {"no_proxy=* turns proxies off",
         {{"http_proxy", "http://proxy:3128"}, {"no_proxy", "example.com,*"}},
         {Mode::none, "", {}, {}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(webProxyRule(c.environment), c.expected) << c.what;
    }
}

} // namespace
} // namespace modaro::launcher
