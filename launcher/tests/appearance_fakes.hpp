#pragma once

#include "launcher/app/appearance.hpp"

#include <functional>
#include <optional>
#include <string>

namespace modaro::launcher::testing {

// Ports of the appearance that a test of another concern needs filled but never reads:
// no stored preferences, a light desktop, a shell that ignores every request.
class NoStore : public PreferenceStore {
public:
    std::optional<std::string> string(const std::string&) const override { return std::nullopt; }
    bool setString(const std::string&, const std::string&) override { return true; }
};

class LightSystem : public SystemAppearance {
public:
    bool isDark() const override { return false; }
    void observe(std::function<void(bool)>) override {}
};

class QuietAppearanceShell : public AppearanceShell {
public:
    void rebuildMenus() override {}
    void retitleMainWindow(const std::string&) override {}
    void recolourNativeWindows(bool) override {}
    void runInWorkbenchPage(const std::string&) override {}
};

} // namespace modaro::launcher::testing
