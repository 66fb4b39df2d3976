// Following the page's appearance and language, and the system appearance.
#include "launcher/app/appearance.hpp"
#include "launcher/bridge/workbench_bridge.hpp"
#include "launcher/cards/card_import_preference.hpp"

#include <gtest/gtest.h>
#include <map>

namespace modaro::launcher {
namespace {

class MemoryStore : public PreferenceStore {
public:
    // Holds the latest value per key for reads, while writes records every setString call in order
    // as "key=value".
    std::map<std::string, std::string> values;
    std::vector<std::string> writes;
    std::optional<std::string> string(const std::string& key) const override {
        auto found = values.find(key);
        return found == values.end() ? std::nullopt : std::optional(found->second);
    }
    bool setString(const std::string& key, const std::string& value) override {
        values[key] = value;
        // The write log lets the tests prove that an unchanged preference is not written again.
        writes.push_back(key + "=" + value);
        return true;
    }
};

class FixedSystem : public SystemAppearance {
public:
    // Set by a test before it calls systemAppearanceChanged; observe drops its callback, so a
    // change reaches the appearance only through that call.
    bool dark = false;
    bool isDark() const override { return dark; }
    void observe(std::function<void(bool)>) override {}
};

class RecordingShell : public AppearanceShell {
public:
    // Each shell call as a string, so a test compares the whole sequence and its order.
    std::vector<std::string> events;
    void rebuildMenus() override { events.push_back("menus"); }
    void retitleMainWindow(const std::string& title) override {
        events.push_back("title " + title);
    }
    void recolourNativeWindows(bool d) override {
        events.push_back(d ? "colour dark" : "colour light");
    }
    void runInWorkbenchPage(const std::string& script) override { events.push_back(script); }
};

class AppearanceTest : public ::testing::Test {
protected:
    MemoryStore store;
    RecordingShell shell;
    FixedSystem system;
    // Starts dark and not English, with 2.4.0 as the version used in window titles.
    Appearance appearance{store, shell, system, Theme::dark, false, "2.4.0"};
};

TEST_F(AppearanceTest, OnlyChangesAreSavedAndOnlyALanguageChangeRebuildsAndRetitles) {
    struct Step {
        Theme theme;
        bool english;
        std::vector<std::string> writes;
        std::vector<std::string> events;
    };
    // Steps run in order, so each one is compared with the previous step's values; the first
    // repeats the starting dark, non-English state and writes nothing, yet still recolours.
    const Step steps[] = {
        {Theme::dark, false, {}, {"colour dark"}}, // the same values again
        {Theme::light, false, {"WorkbenchAppearancePreference=light"}, {"colour light"}},
        {Theme::light,
         true,
         {"WorkbenchLanguagePreference=en"},
         {"menus", "title Modaro 2.4.0", "colour light"}},
        {Theme::light, true, {}, {"colour light"}},
        {Theme::dark,
         false,
         {"WorkbenchAppearancePreference=dark", "WorkbenchLanguagePreference=zh-CN"},
         {"menus", "title 衣境 2.4.0", "colour dark"}},
    };
    // The logs are cleared per step so that each step's expectations cover only its own call.
    for (const auto& step : steps) {
        store.writes.clear();
        shell.events.clear();
        appearance.applyPreferences(step.theme, step.english);
        // The streamed theme and flag name the failing step.
        EXPECT_EQ(store.writes, step.writes) << rawValue(step.theme) << step.english;
        EXPECT_EQ(shell.events, step.events) << rawValue(step.theme) << step.english;
        EXPECT_EQ(appearance.theme(), step.theme);
        EXPECT_EQ(appearance.english(), step.english);
    }
}

TEST_F(AppearanceTest, ReportedPreferencesMakeThePageReadyAndSystemAsksTheSystem) {
    EXPECT_FALSE(appearance.workbenchPreferencesReady());
    system.dark = true;
    // With the system theme and a dark system, the report saves both preferences, rebuilds and
    // retitles for English, recolours dark and sends the page the system's dark value.
    appearance.pagePreferencesReported(Theme::system, true);
    EXPECT_TRUE(appearance.workbenchPreferencesReady());
    EXPECT_EQ(shell.events,
              (std::vector<std::string>{"menus", "title Modaro 2.4.0", "colour dark",
                                        "window.modaroSetSystemAppearance?.('dark')"}));
    EXPECT_EQ(store.values["WorkbenchAppearancePreference"], "system");
    EXPECT_EQ(store.values["WorkbenchLanguagePreference"], "en");

    shell.events.clear();
    // A theme-only change just recolours, and light ignores the dark system.
    appearance.pagePreferencesReported(Theme::light, true);
    EXPECT_EQ(shell.events, (std::vector<std::string>{"colour light"}));
    appearance.workbenchWindowClosed();
    // Closing the window makes the page unready until it reports again.
    EXPECT_FALSE(appearance.workbenchPreferencesReady());
}

TEST_F(AppearanceTest, ASystemChangeIsAlwaysSentButRecoloursOnlyForTheSystemTheme) {
    struct Case {
        Theme theme;
        bool systemDark;
        std::vector<std::string> events;
    };
    // A fixed theme still sends the system value to the page but keeps its own colour, as light
    // with a dark system shows.
    const Case cases[] = {
        {Theme::light, true, {"window.modaroSetSystemAppearance?.('dark')"}},
        {Theme::dark, false, {"window.modaroSetSystemAppearance?.('light')"}},
        {Theme::system, true, {"window.modaroSetSystemAppearance?.('dark')", "colour dark"}},
        {Theme::system, false, {"window.modaroSetSystemAppearance?.('light')", "colour light"}},
    };
    for (const auto& c : cases) {
        // applyPreferences runs before the system flag is set and the events are cleared, so its
        // own events are not counted.
        appearance.applyPreferences(c.theme, false);
        system.dark = c.systemDark;
        shell.events.clear();
        appearance.systemAppearanceChanged();
        EXPECT_EQ(shell.events, c.events) << rawValue(c.theme) << c.systemDark;
    }
}

TEST(CardImportPreference, StoredAsABooleanAndOnUnlessStoredFalse) {
    // No stored value means on, and only the exact text "false" turns it off, as the loop over
    // "False", "0" and "no" checks.
    EXPECT_TRUE(cardImportEnabledFrom(std::nullopt));
    EXPECT_TRUE(cardImportEnabledFrom("true"));
    EXPECT_FALSE(cardImportEnabledFrom("false"));
    for (const char* notBoolean : {"", "0", "no", "False", "yes"}) {
        EXPECT_TRUE(cardImportEnabledFrom(std::string(notBoolean))) << notBoolean;
    }
    MemoryStore store;
    CardImportPreference preference(store);
    preference.setEnabled(false);
    EXPECT_EQ(store.values["ShowCameraCardImport"], "false");
    // enabled reads the value back through the store.
    EXPECT_FALSE(preference.enabled());
    preference.setEnabled(true);
    EXPECT_TRUE(preference.enabled());
}

} // namespace
} // namespace modaro::launcher
