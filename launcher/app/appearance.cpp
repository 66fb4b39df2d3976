/*
 * Keeps the launcher's theme and language in step with what the workbench page reports. Each
 * change is written to the preference store, and native window colours are applied again
 * afterwards. A language change also rebuilds the menus and retitles the main window. Changes of
 * the system appearance always go to the page, and to the native windows only under the system
 * theme. workbenchPreferencesReady_ records whether the page has reported since start or since its
 * window last closed, and the menus are validated again whenever it changes.
 */
#include "launcher/app/appearance.hpp"

#include "launcher/app/identity.hpp"
#include "launcher/app/page_scripts.hpp"

#include <utility>

namespace modaro::launcher {

Appearance::Appearance(PreferenceStore& store, AppearanceShell& shell,
                       const SystemAppearance& system, Theme theme, bool english,
                       std::string releaseVersion)
    : store_(store), shell_(shell), system_(system), theme_(theme), english_(english),
      releaseVersion_(std::move(releaseVersion)) {}

bool Appearance::darkTitlebar() const {
    // Combines the current theme with whether the system is dark; the free function decides.
    return modaro::launcher::darkTitlebar(theme_, system_.isDark());
}

std::string Appearance::title() const {
    return modaro::launcher::title(english_, releaseVersion_);
}

std::string Appearance::localized(const std::string& chinese, const std::string& english) const {
    return modaro::launcher::localized(english_, chinese, english);
}

std::string languagePreferenceValue(bool english) {
    // The text stored under languageKey: "en" for English, "zh-CN" otherwise.
    return english ? "en" : "zh-CN";
}

void Appearance::workbenchWindowClosed() {
    workbenchPreferencesReady_ = false;
    shell_.validateMenus();
}

void Appearance::pagePreferencesReported(Theme theme, bool english) {
    // std::exchange sets the flag and returns the old value, so menus are validated again only on
    // the first report after start or after the window closed.
    if (!std::exchange(workbenchPreferencesReady_, true)) {
        shell_.validateMenus();
    }
    applyPreferences(theme, english);
    // Under the system theme the page is told the current system appearance each time it reports.
    if (theme == Theme::system) {
        sendSystemAppearance();
    }
}

void Appearance::applyPreferences(Theme theme, bool english) {
    if (theme != theme_) {
        theme_ = theme;
        // The in-memory theme changes whatever setString returns.
        store_.setString(themeKey, std::string(rawValue(theme)));
    }
    if (english != english_) {
        english_ = english;
        store_.setString(languageKey, languagePreferenceValue(english));
        // Menus hold localized text, so a language change rebuilds them and retitles the main
        // window; a theme change alone does neither.
        shell_.rebuildMenus();
        shell_.retitleMainWindow(title());
    }
    // Native colours are applied again on every call, even when neither value changed.
    applyNativeAppearance();
}

void Appearance::applyNativeAppearance() {
    shell_.recolourNativeWindows(darkTitlebar());
}

void Appearance::sendSystemAppearance() {
    shell_.runInWorkbenchPage(systemAppearanceNotification(system_.isDark()));
}

void Appearance::systemAppearanceChanged() {
    // The page hears of every change, whichever theme is chosen.
    sendSystemAppearance();
    if (theme_ == Theme::system) {
        applyNativeAppearance();
    }
}

} // namespace modaro::launcher
