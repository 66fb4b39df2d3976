#pragma once

#include "common/preferences.hpp"
#include "launcher/app/ports.hpp"
#include "launcher/app/theme.hpp"

#include <optional>
#include <string>

namespace modaro::launcher {

// Per-user preferences as the launcher reads and writes them.
class PreferenceStore {
public:
    virtual ~PreferenceStore() = default;
    virtual std::optional<std::string> string(const std::string& key) const = 0;
    // False when the value could not be stored.
    virtual bool setString(const std::string& key, const std::string& value) = 0;
};

// The per-user preference file as a PreferenceStore.
class PreferencesFileStore final : public PreferenceStore {
public:
    explicit PreferencesFileStore(Preferences& preferences) : preferences_(preferences) {}
    std::optional<std::string> string(const std::string& key) const override {
        return preferences_.string(key);
    }
    bool setString(const std::string& key, const std::string& value) override {
        return preferences_.setString(key, value);
    }

private:
    Preferences& preferences_;
};

// What following the page's appearance and language does on screen.
class AppearanceShell {
public:
    virtual ~AppearanceShell() = default;
    // Builds the whole menu bar again in the current language.
    virtual void rebuildMenus() = 0;
    // Sets the workbench window's title, when that window exists.
    virtual void retitleMainWindow(const std::string& title) = 0;
    // Re-colours the native chrome that follows the page: the title bars of the
    // workbench window and then each preview window (their labels showing the
    // window's current title), the startup window and the release notes panel.
    virtual void recolourNativeWindows(bool dark) = 0;
    // Evaluates the text in the workbench page without reading a result; nothing
    // when there is no workbench web view.
    virtual void runInWorkbenchPage(const std::string& script) = 0;
    // Whether the page has reported its preferences changed: the menu items that
    // depend on it are enabled again as validation decides.
    virtual void validateMenus() {}
};

// The page's appearance preference and interface language, as the launcher follows
// them: both are persisted the moment they change, so the next start begins with
// them before the page has said anything.
class Appearance final : public WindowLook {
public:
    // The preference keys the theme and the language are kept under.
    static constexpr const char* themeKey = "WorkbenchAppearancePreference";
    static constexpr const char* languageKey = "WorkbenchLanguagePreference";

    Appearance(PreferenceStore& store, AppearanceShell& shell, const SystemAppearance& system,
               Theme theme, bool english, std::string releaseVersion);

    Theme theme() const { return theme_; }
    bool english() const { return english_; }
    bool workbenchPreferencesReady() const { return workbenchPreferencesReady_; }
    bool darkTitlebar() const override;
    bool systemIsDark() const { return system_.isDark(); }
    std::string title() const override;
    std::string localized(const std::string& chinese, const std::string& english) const override;

    // The workbench page reported valid preferences.
    void pagePreferencesReported(Theme theme, bool english);
    // Adopts the page's preferences: saves and applies only what changed, then
    // re-colours.
    void applyPreferences(Theme theme, bool english);
    void applyNativeAppearance();
    // Tells the page whether the system is dark.
    void sendSystemAppearance();
    // The system appearance changed: the page hears of it, and the native chrome
    // follows only while the theme is "system".
    void systemAppearanceChanged();
    void workbenchWindowClosed();

private:
    PreferenceStore& store_;
    AppearanceShell& shell_;
    const SystemAppearance& system_;
    Theme theme_;
    bool english_;
    bool workbenchPreferencesReady_ = false;
    std::string releaseVersion_;
};

// The stored text of the language preference.
std::string languagePreferenceValue(bool english);

} // namespace modaro::launcher
