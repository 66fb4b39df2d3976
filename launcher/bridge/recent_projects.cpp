/*
 * Covers the native Recent Projects submenu and the project commands. It builds the service's list
 * address, decodes the list all-or-nothing, turns the projects into at most twelve menu entries,
 * decides whether an arriving list replaces, is held from, or leaves an open submenu, and maps
 * menu commands to the words and script call the page's hook takes.
 */
#include "launcher/bridge/recent_projects.hpp"

#include "common/unicode_text.hpp"
#include "launcher/app/page_scripts.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>

namespace modaro::launcher {

std::string projectListAddress(const std::string& workbench) {
    if (!workbench.empty() && workbench.back() == '/') {
        return workbench + "api/projects";
    }
    return workbench + "/api/projects";
}

std::vector<RecentProject> decodeProjectList(const std::optional<std::string>& body) {
    if (!body) {
        return {};
    }
    // The parser rejects text that is not valid UTF-8 as well.
    auto document = nlohmann::json::parse(*body, nullptr, false);
    if (document.is_discarded() || !document.is_object()) {
        return {};
    }
    auto list = document.find("projects");
    if (list == document.end() || !list->is_array()) {
        return {};
    }
    std::vector<RecentProject> projects;
    // Entries already read are thrown away at the first bad entry, so the result is either the
    // whole list or nothing.
    for (const auto& entry : *list) {
        if (!entry.is_object()) {
            return {};
        }
        auto id = entry.find("id");
        auto name = entry.find("name");
        if (id == entry.end() || name == entry.end() || !id->is_string() || !name->is_string()) {
            return {};
        }
        projects.push_back({id->get<std::string>(), name->get<std::string>()});
    }
    return projects;
}

std::vector<MenuEntry> recentProjectEntries(const std::vector<RecentProject>& projects,
                                            bool english) {
    if (projects.empty()) {
        return {noRecentProjectsEntry(english)};
    }
    std::vector<MenuEntry> entries;
    for (const auto& project : projects) {
        // The limit is checked before each push, so fifteen projects give only the first twelve
        // entries.
        if (entries.size() == recentProjectsLimit) {
            break;
        }
        MenuEntry entry;
        entry.title = project.name.empty()
                          ? std::string(english ? "Untitled Project" : "未命名项目")
                          : shortenedText(project.name, recentProjectTitleLimit);
        entry.command = MenuCommand::openRecentProject;
        entry.representedObject = project.id;
        entries.push_back(std::move(entry));
    }
    return entries;
}

RecentListLanding recentListLanding(bool submenuOpen, const std::vector<MenuEntry>& shown,
                                    const std::vector<MenuEntry>& arriving) {
    // Whole entries are compared, including title, command and id. Equal lists are kept whether or
    // not the submenu is open.
    if (arriving == shown) {
        return RecentListLanding::keep;
    }
    bool offersProjects = std::any_of(shown.begin(), shown.end(), [](const MenuEntry& entry) {
        return entry.command == MenuCommand::openRecentProject;
    });
    // For example, a different list arriving while the open submenu shows projects is held. If the
    // submenu is closed, or shows only the placeholder, the list is shown.
    return submenuOpen && offersProjects ? RecentListLanding::hold : RecentListLanding::show;
}

// projectCommand::recent has no case here, so every command outside these five, recent ones
// included, gives none.
std::optional<std::string> projectCommandWord(MenuCommand command) {
    switch (command) {
    case MenuCommand::newProject:
        return projectCommand::newProject;
    case MenuCommand::openProject:
        return projectCommand::open;
    case MenuCommand::renameProject:
        return projectCommand::rename;
    case MenuCommand::shareProject:
        return projectCommand::share;
    case MenuCommand::closeProject:
        return projectCommand::close;
    default:
        return std::nullopt;
    }
}

std::optional<std::string> projectCommandScript(std::string_view word, std::string_view id) {
    return commandHookCallSpreading("modaroNativeProjectAction",
                                    {std::string(word), std::string(id)});
}

} // namespace modaro::launcher
