#pragma once

#include "launcher/bridge/menu_model.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace modaro::launcher {

// One project of the service's list ("api/projects").
struct RecentProject {
    std::string id;
    std::string name;
    bool operator==(const RecentProject&) const = default;
};

constexpr std::size_t recentProjectsLimit = 12;
// A longer name is cut with an ellipsis: the submenu must fit on the screen.
constexpr std::size_t recentProjectTitleLimit = 60;
// The list request fails when no answer comes within this time.
constexpr double recentProjectsTimeoutSeconds = 2.5;

// The service's address of the project list.
std::string projectListAddress(const std::string& workbench);

// The projects of a body {"projects": [{"id": "…", "name": "…"}, …]}. No body, or one
// that fails in any way (not JSON, no list, an entry without a string id or name),
// counts as an empty list: one bad entry hides them all.
std::vector<RecentProject> decodeProjectList(const std::optional<std::string>& body);

// The Recent Projects submenu's items: the first projects in the service's order,
// each opening its project; the disabled placeholder when there are none. Titles are
// the names, shortened past recentProjectTitleLimit characters; a project without a
// name is "未命名项目" / "Untitled Project", not a blank row. The id is kept whole.
std::vector<MenuEntry> recentProjectEntries(const std::vector<RecentProject>& projects,
                                            bool english);

// What becomes of a list that arrives while the submenu may be on screen. Open, its
// items stay what the user is pointing at and picking from: a different list is held
// until it closes, and the same list changes nothing. A submenu showing only its
// placeholder offers nothing to pick, so the list shows at once.
enum class RecentListLanding { show, keep, hold };
RecentListLanding recentListLanding(bool submenuOpen, const std::vector<MenuEntry>& shown,
                                    const std::vector<MenuEntry>& arriving);

// The project command words the page's hook takes.
namespace projectCommand {
constexpr const char* newProject = "new";
constexpr const char* open = "open";
constexpr const char* rename = "rename";
constexpr const char* close = "close";
constexpr const char* share = "share";
constexpr const char* recent = "recent";
} // namespace projectCommand

// The word of a project menu command, or none for other commands.
std::optional<std::string> projectCommandWord(MenuCommand command);

// window.modaroNativeProjectAction?.(...["word","id"]) ?? false, the id travelling
// as JSON whatever it holds. None when a text is not valid UTF-8.
std::optional<std::string> projectCommandScript(std::string_view word, std::string_view id);

} // namespace modaro::launcher
