// The menu bar, its commands and what they send to the page: recent projects, edit
// fallbacks and the share request.
#include "appearance_fakes.hpp"
#include "card_fakes.hpp"
#include "launcher/app/appearance.hpp"
#include "launcher/bridge/edit_commands.hpp"
#include "launcher/bridge/menu_commands.hpp"
#include "launcher/bridge/menu_model.hpp"
#include "launcher/bridge/message_router.hpp"
#include "launcher/bridge/project_sharing.hpp"
#include "launcher/bridge/recent_projects.hpp"
#include "launcher/bridge/workbench_bridge.hpp"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <map>
#include <set>

namespace modaro::launcher {
namespace {

using nlohmann::json;
using namespace modaro::launcher::testing;

// One line per menu: its title, then each entry as title, accelerator and marks
// ("›" for standard actions, "[id]" for a represented object).
std::string describe(const Menu& menu) {
    // Each entry adds " |" before its own text, so a menu with no entries describes as just its
    // title and a colon.
    std::string text = menu.title + ":";
    for (const auto& entry : menu.entries) {
        text += " |";
        // Inside this switch, continue moves on to the next entry of the loop, so separators, the
        // window list, the recent-projects submenu and placeholders never reach the accelerator
        // and marks below; only command entries fall through with break.
        switch (entry.kind) {
        case MenuEntry::Kind::separator:
            text += " ---";
            continue;
        case MenuEntry::Kind::windowList:
            text += " (windows)";
            continue;
        case MenuEntry::Kind::recentProjects:
            text += " " + entry.title + " >";
            continue;
        case MenuEntry::Kind::placeholder:
            text += " (" + entry.title + ")";
            continue;
        case MenuEntry::Kind::command:
            break;
        }
        text += " " + entry.title;
        if (!entry.accelerator.empty()) {
            text += " " + entry.accelerator;
        }
        // In the expected bars this mark falls on Quit, Close Window, Cut and Minimize, the
        // entries aimed at the standard target.
        if (entry.target == MenuTarget::standard) {
            text += " ›";
        }
        // Only the toolbox entries carry a represented object in the bar, e.g. "[tool-pdf]".
        if (entry.representedObject) {
            text += " [" + *entry.representedObject + "]";
        }
    }
    return text;
}

// Comparing whole described lines pins every menu's order, titles, accelerators and marks at once,
// so any change to the bar shows up as a single differing string.
TEST(MenuModel, TheSixMenusInOrderInBothLanguages) {
    // The first menu takes its title from the name passed to menuBar, and so does the Quit entry,
    // while About keeps a fixed title.
    const std::vector<std::string> chinese{
        "衣境 2.4.0: | 关于衣境 | 检查更新 | 偏好设置 <Control>comma | --- | 退出 衣境 2.4.0 "
        "<Control>q ›",
        "文件: | 新建项目 <Control>n | 打开项目 <Control>o | 最近项目 > | --- | 重命名项目 | "
        "共享项目 "
        "| 关闭项目 | 关闭窗口 <Control>w ›",
        "编辑: | 撤销 <Control>z | 重做 <Control><Shift>z | --- | 剪切 <Control>x › | 复制 "
        "<Control>c | 粘贴 <Control>v | 全选 <Control>a",
        "工具箱: | AI 抠图 [tool-cutout] | 格式转换 [image-conversion] | PDF 压缩 [tool-pdf]",
        "窗口: | 最小化 <Control>m › | (windows)",
        "帮助: | 使用指引 | 键盘快捷键 | 版本更新说明 | 创意指导",
    };
    const std::vector<std::string> english{
        "Modaro 2.4.0: | About Modaro | Check for Updates | Preferences <Control>comma | --- | "
        "Quit Modaro 2.4.0 <Control>q ›",
        "File: | New Project <Control>n | Open Project <Control>o | Recent Projects > | --- | "
        "Rename Project | Share Project | Close Project | Close Window <Control>w ›",
        "Edit: | Undo <Control>z | Redo <Control><Shift>z | --- | Cut <Control>x › | Copy "
        "<Control>c | Paste <Control>v | Select All <Control>a",
        "Toolbox: | AI Background Removal [tool-cutout] | Image Conversion [image-conversion] | "
        "Compress PDF [tool-pdf]",
        "Window: | Minimize <Control>m › | (windows)",
        "Help: | Getting Started | Keyboard Shortcuts | Release Notes | Creative Direction",
    };
    // Both languages are built from the same call, differing only in the flag and the application
    // name passed.
    for (bool inEnglish : {false, true}) {
        auto menus = menuBar(inEnglish, inEnglish ? "Modaro 2.4.0" : "衣境 2.4.0");
        std::vector<std::string> lines;
        for (const auto& menu : menus) {
            lines.push_back(describe(menu));
        }
        EXPECT_EQ(lines, inEnglish ? english : chinese);
        std::vector<MenuId> ids;
        for (const auto& menu : menus) {
            ids.push_back(menu.id);
        }
        // The ids must come out in the same order whatever the language, which the shape
        // comparison in the next test relies on.
        EXPECT_EQ(ids, (std::vector<MenuId>{MenuId::application, MenuId::file, MenuId::edit,
                                            MenuId::toolbox, MenuId::window, MenuId::help}));
    }
    // The standalone submenu holds only the placeholder, which describe wraps in parentheses.
    EXPECT_EQ(describe(recentProjectsMenu(false)), "最近项目: | (暂无最近项目)");
    EXPECT_EQ(describe(recentProjectsMenu(true)), "Recent Projects: | (No Recent Projects)");
}

// sameMenuShape lets titles differ, so a language switch only relabels the bar; changed commands,
// accelerators, represented objects, entry or menu counts, or menu order all count as a different
// shape.
TEST(MenuModel, ALanguageSwitchChangesTitlesOnlySoTheBarIsRelabelled) {
    const auto chinese = menuBar(false, "衣境 2.4.0");
    EXPECT_TRUE(sameMenuShape(chinese, menuBar(true, "Modaro 2.4.0")));
    // Each case copies the Chinese bar and applies one edit, so it differs from the original in
    // exactly one way.
    auto changed = [&](auto&& change) {
        auto menus = chinese;
        change(menus);
        return menus;
    };
    struct Case {
        const char* what;
        std::vector<Menu> menus;
        bool same;
    };
    const std::vector<Case> cases{
        {"a title", changed([](auto& m) { m[1].entries[0].title = "x"; }), true},
        {"a menu's title", changed([](auto& m) { m[2].title = "x"; }), true},
        {"a command", changed([](auto& m) { m[1].entries[0].command = MenuCommand::openProject; }),
         false},
        {"an accelerator", changed([](auto& m) { m[1].entries[0].accelerator.clear(); }), false},
        {"a tool", changed([](auto& m) { m[3].entries[0].representedObject = "tool-pdf"; }), false},
        {"an entry fewer", changed([](auto& m) { m[5].entries.pop_back(); }), false},
        {"a menu fewer", changed([](auto& m) { m.pop_back(); }), false},
        {"menus swapped", changed([](auto& m) { std::swap(m[2], m[3]); }), false},
    };
    // The case name is streamed into the failure message to show which edit was judged wrongly.
    for (const auto& c : cases) {
        EXPECT_EQ(sameMenuShape(chinese, c.menus), c.same) << c.what;
    }
}

// Keyed by English title; the three toolbox entries share one command and are told apart only by
// their represented objects.
TEST(MenuModel, EveryItemSendsItsOwnCommand) {
    const std::map<std::string, MenuCommand> expected{
        {"About Modaro", MenuCommand::showAbout},
        {"Check for Updates", MenuCommand::checkForUpdates},
        {"Preferences", MenuCommand::showWorkbenchPreferences},
        {"Quit Modaro", MenuCommand::quit},
        {"New Project", MenuCommand::newProject},
        {"Open Project", MenuCommand::openProject},
        {"Rename Project", MenuCommand::renameProject},
        {"Share Project", MenuCommand::shareProject},
        {"Close Project", MenuCommand::closeProject},
        {"Close Window", MenuCommand::closeWindow},
        {"Undo", MenuCommand::undo},
        {"Redo", MenuCommand::redo},
        {"Cut", MenuCommand::cut},
        {"Copy", MenuCommand::copy},
        {"Paste", MenuCommand::paste},
        {"Select All", MenuCommand::selectAll},
        {"AI Background Removal", MenuCommand::showToolboxTool},
        {"Image Conversion", MenuCommand::showToolboxTool},
        {"Compress PDF", MenuCommand::showToolboxTool},
        {"Minimize", MenuCommand::minimize},
        {"Getting Started", MenuCommand::showFirstUse},
        {"Keyboard Shortcuts", MenuCommand::showShortcuts},
        {"Release Notes", MenuCommand::showReleaseNotes},
        {"Creative Direction", MenuCommand::openCreativeGuidance},
    };
    // Entries with no command (separators, the window list, the recent submenu) are skipped;
    // passing "Modaro" as the name makes the Quit title "Quit Modaro", matching its key.
    std::map<std::string, MenuCommand> found;
    for (const auto& menu : menuBar(true, "Modaro")) {
        for (const auto& entry : menu.entries) {
            if (entry.command) {
                found[entry.title] = *entry.command;
            }
        }
    }
    // Exact map equality fails on a missing command entry, an extra one, or one sending another
    // command.
    EXPECT_EQ(found, expected);
}

TEST(MenuModel, ValidationTitleToolboxAndRefreshDecisions) {
    // Preferences are gated on the second argument; the commands listed below stay enabled even
    // when it is false.
    EXPECT_FALSE(menuCommandEnabled(MenuCommand::showWorkbenchPreferences, false));
    EXPECT_TRUE(menuCommandEnabled(MenuCommand::showWorkbenchPreferences, true));
    for (auto command : {MenuCommand::showAbout, MenuCommand::showReleaseNotes,
                         MenuCommand::checkForUpdates, MenuCommand::newProject,
                         MenuCommand::showToolboxTool, MenuCommand::undo, MenuCommand::copy}) {
        EXPECT_TRUE(menuCommandEnabled(command, false));
    }
    EXPECT_EQ(preferencesTitle(false), "偏好设置");
    EXPECT_EQ(preferencesTitle(true), "Preferences");

    // Only the three exact tool ids are accepted: no value, an empty string, another case, a
    // trailing space, extra characters or a bare prefix are all refused.
    const std::vector<std::pair<std::optional<std::string>, bool>> tools{
        {"tool-cutout", true}, {"image-conversion", true},
        {"tool-pdf", true},    {std::nullopt, false},
        {"", false},           {"Tool-PDF", false},
        {"tool-pdf ", false},  {"tool-cutout')", false},
        {"tool", false},
    };
    for (const auto& [represented, accepted] : tools) {
        // value_or labels the case with no value in the failure output.
        EXPECT_EQ(toolboxTool(represented).has_value(), accepted) << represented.value_or("(none)");
    }

    // A refresh happens when the recent submenu itself opens, whatever its title, or when the File
    // menu opens under its title in the current language; "File" while Chinese, "文件" while
    // English, or another menu, does not refresh.
    struct Opening {
        bool recentMenu;
        std::string title;
        bool english;
        bool refreshes;
    };
    const Opening openings[] = {
        {false, "文件", false, true},  {false, "File", true, true},  {true, "", false, true},
        {false, "File", false, false}, {false, "文件", true, false}, {false, "编辑", false, false},
    };
    for (const auto& opening : openings) {
        EXPECT_EQ(opensRecentProjectsRefresh(opening.recentMenu, opening.title, opening.english),
                  opening.refreshes)
            << opening.title << opening.english;
    }
}

// Builds a list of fifteen projects, ids p1 to p15 named Project 1 to Project 15, to show that
// only the first twelve reach the submenu.
TEST(RecentProjects, TheServiceAnswerDecidesTheSubmenu) {
    std::string fifteen = R"({"projects": [)";
    // The comma goes before every entry but the first, keeping the JSON array valid.
    for (int i = 1; i <= 15; ++i) {
        fifteen += (i > 1 ? "," : "") + std::string(R"({"id": "p)") + std::to_string(i) +
                   R"(", "name": "Project )" + std::to_string(i) + R"("})";
    }
    fifteen += "]}";
    struct Case {
        const char* what;
        std::optional<std::string> body;
        std::vector<std::string> titles;
    };
    std::vector<std::string> firstTwelve;
    for (int i = 1; i <= 12; ++i) {
        firstTwelve.push_back("Project " + std::to_string(i));
    }
    // Extra keys are ignored, but one malformed entry, a wrong body shape, text that is not JSON
    // or no answer at all each give the placeholder alone, never part of the list.
    const Case cases[] = {
        {"service order, other keys ignored",
         R"({"projects": [{"id": "b", "name": "Beta", "path": "/x"}, {"id": "a", "name": "Alpha"}], "more": 1})",
         {"Beta", "Alpha"}},
        {"names as they are",
         R"({"projects": [{"id": "1", "name": "Same"}, {"id": "2", "name": "Same"}]})",
         {"Same", "Same"}},
        {"fifteen show the first twelve", fifteen, firstTwelve},
        {"empty list", R"({"projects": []})", {"(No Recent Projects)"}},
        {"no answer (down, timeout)", std::nullopt, {"(No Recent Projects)"}},
        {"not JSON", "<html>busy</html>", {"(No Recent Projects)"}},
        {"no projects key", R"({"items": []})", {"(No Recent Projects)"}},
        {"projects not a list",
         R"({"projects": {"id": "a", "name": "A"}})",
         {"(No Recent Projects)"}},
        {"a numeric id hides all",
         R"({"projects": [{"id": "a", "name": "A"}, {"id": 7, "name": "B"}]})",
         {"(No Recent Projects)"}},
        {"an entry without a name", R"({"projects": [{"id": "a"}]})", {"(No Recent Projects)"}},
        {"an entry that is a string", R"({"projects": ["a"]})", {"(No Recent Projects)"}},
        {"a list body", R"([{"id": "a", "name": "A"}])", {"(No Recent Projects)"}},
        {"invalid UTF-8",
         "{\"projects\": [{\"id\": \"a\", \"name\": \"\xff\"}]}",
         {"(No Recent Projects)"}},
    };
    // Placeholder titles are wrapped in parentheses so they cannot be mistaken for a project
    // actually named "No Recent Projects".
    for (const auto& c : cases) {
        std::vector<std::string> titles;
        for (const auto& entry : recentProjectEntries(decodeProjectList(c.body), true)) {
            titles.push_back(entry.kind == MenuEntry::Kind::placeholder ? "(" + entry.title + ")"
                                                                        : entry.title);
        }
        EXPECT_EQ(titles, c.titles) << c.what;
    }
    // The id goes through unchanged, quotes and space included, as the represented object that
    // openRecentProject later receives.
    auto entries = recentProjectEntries({{"id \"1\"", "名字"}}, false);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].command, MenuCommand::openRecentProject);
    EXPECT_EQ(entries[0].representedObject, "id \"1\"");
    EXPECT_TRUE(entries[0].accelerator.empty());
    // An empty list gives the placeholder entry, here in Chinese.
    EXPECT_EQ(recentProjectEntries({}, false)[0].title, "暂无最近项目");
    // A name too long for the screen is cut, an empty one named; the ids stay whole.
    const std::string withNul("nul\0tail", 8);
    entries = recentProjectEntries(
        {{withNul, std::string(5000, 'n')}, {"e", ""}, {"u", "my_project_2024"}}, true);
    ASSERT_EQ(entries.size(), 3u);
    // A 5000-character name is cut to recentProjectTitleLimit - 1 characters plus one ellipsis
    // (U+2026), while the id keeps its NUL and tail.
    EXPECT_EQ(entries[0].title, std::string(recentProjectTitleLimit - 1, 'n') + "\u2026");
    EXPECT_EQ(entries[0].representedObject, withNul);
    // An empty name gets a default title but still opens its project.
    EXPECT_EQ(entries[1].title, "Untitled Project");
    EXPECT_EQ(entries[1].command, MenuCommand::openRecentProject);
    EXPECT_EQ(recentProjectEntries({{"e", ""}}, false)[0].title, "未命名项目");
    // Underscores in a title stay as they are in the entry; literalMenuLabel doubles each
    // underscore, so the four in "my_project__2024_" become eight, and leaves text without
    // underscores unchanged.
    EXPECT_EQ(entries[2].title, "my_project_2024");
    EXPECT_EQ(literalMenuLabel("my_project__2024_"), "my__project____2024__");
    EXPECT_EQ(literalMenuLabel("名字"), "名字");
    // The list address is the service base, already ending in a slash, followed by "api/projects".
    EXPECT_EQ(projectListAddress("http://127.0.0.1:9786/"), "http://127.0.0.1:9786/api/projects");
}

// recentListLanding decides what an arriving list does: an identical list is kept whether or not
// the submenu is open; a different one is shown when closed but held while open, so the row under
// the pointer cannot change, unless only the placeholder is showing.
TEST(RecentProjects, AListArrivingWhileTheSubmenuIsOpenNeverChangesThePick) {
    const auto placeholder = recentProjectEntries({}, true);
    const auto first = recentProjectEntries({{"a", "A"}, {"b", "B"}}, true);
    // The same projects in another order count as a different list.
    const auto second = recentProjectEntries({{"b", "B"}, {"a", "A"}}, true);
    struct Case {
        const char* what;
        bool open;
        std::vector<MenuEntry> shown;
        std::vector<MenuEntry> arriving;
        RecentListLanding landing;
    };
    const std::vector<Case> cases{
        {"closed", false, first, second, RecentListLanding::show},
        {"open, another list", true, first, second, RecentListLanding::hold},
        {"open, the same list", true, first, first, RecentListLanding::keep},
        {"closed, the same list", false, first, first, RecentListLanding::keep},
        {"open on the placeholder", true, placeholder, first, RecentListLanding::show},
        {"open, the list emptied", true, first, placeholder, RecentListLanding::hold},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(recentListLanding(c.open, c.shown, c.arriving), c.landing) << c.what;
    }
}

TEST(RecentProjects, AProjectIdTravelsAsJsonAndArrivesUnchanged) {
    const std::string prefix = "window.modaroNativeProjectAction?.(...";
    const std::string suffix = ") ?? false";
    EXPECT_EQ(projectCommandScript("new", ""), prefix + R"(["new",""])" + suffix);
    // Ids with quotes, backslashes, a newline, non-ASCII text, a closing script tag and U+2028
    // must all survive the trip.
    for (std::string id : {std::string("a\"b\\c\nd 春季 ✓"), std::string("')];alert(1)//"),
                           std::string("</script>\u2028")}) {
        auto script = projectCommandScript("recent", id);
        ASSERT_TRUE(script);
        // rfind with position 0 checks that the script starts with the prefix.
        ASSERT_EQ(script->rfind(prefix, 0), 0u);
        // Cutting off the prefix and suffix leaves only the array text, which must parse back to
        // the exact action and id.
        std::string list =
            script->substr(prefix.size(), script->size() - prefix.size() - suffix.size());
        EXPECT_EQ(json::parse(list), json::array({"recent", id}));
        // The id's newline is escaped inside the JSON string, so the script contains no raw line
        // break.
        EXPECT_EQ(list.find('\n'), std::string::npos);
    }
    // An id that is not valid UTF-8 yields no script at all.
    EXPECT_FALSE(projectCommandScript("recent", "bad \xc3"));
}

// A request needs a non-empty absolute path string and an anchor of exactly four numbers in [0,
// 1], with the third above the first and the fourth above the second; the ends of the range and
// extra keys are accepted.
TEST(ProjectSharing, TheRequestIsCheckedAndTheAnchorComputed) {
    // NaN is rejected along with the out-of-range values.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* what;
        json body;
        bool accepted;
    };
    const Case cases[] = {
        {"valid", {{"path", "/home/p"}, {"anchor", {0.1, 0.1, 0.4, 0.2}}}, true},
        {"edges of the range", {{"path", "/"}, {"anchor", {0, 0, 1, 1}}, {"extra", 1}}, true},
        {"zero width", {{"path", "/p"}, {"anchor", {0.2, 0.1, 0.2, 0.3}}}, false},
        {"upside down", {{"path", "/p"}, {"anchor", {0.1, 0.5, 0.4, 0.2}}}, false},
        {"relative path", {{"path", "home/p"}, {"anchor", {0.1, 0.1, 0.4, 0.2}}}, false},
        {"empty path", {{"path", ""}, {"anchor", {0.1, 0.1, 0.4, 0.2}}}, false},
        {"path not a string", {{"path", 5}, {"anchor", {0.1, 0.1, 0.4, 0.2}}}, false},
        {"no anchor", {{"path", "/p"}}, false},
        {"three numbers", {{"path", "/p"}, {"anchor", {0.1, 0.1, 0.4}}}, false},
        {"five numbers", {{"path", "/p"}, {"anchor", {0.1, 0.1, 0.4, 0.2, 0.3}}}, false},
        {"above one", {{"path", "/p"}, {"anchor", {0.1, 0.1, 1.5, 0.2}}}, false},
        {"negative", {{"path", "/p"}, {"anchor", {-0.1, 0.1, 0.4, 0.2}}}, false},
        {"not a number", {{"path", "/p"}, {"anchor", {nan, 0.1, 0.4, 0.2}}}, false},
        {"a string in the anchor", {{"path", "/p"}, {"anchor", {"0.1", 0.1, 0.4, 0.2}}}, false},
        {"a Boolean in the anchor", {{"path", "/p"}, {"anchor", {false, 0.1, 0.4, 0.2}}}, false},
        {"a list body", json::array({"/p"}), false},
        {"null", nullptr, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parseShareRequest(c.body).has_value(), c.accepted) << c.what;
    }
    // Flipped (y grows downward) 1000 × 800: x 100, y 80, 300 × 80, opening below.
    auto expectAnchor = [](const ShareAnchor& actual, const ShareAnchor& wanted) {
        EXPECT_NEAR(actual.x, wanted.x, 1e-9);
        EXPECT_NEAR(actual.y, wanted.y, 1e-9);
        EXPECT_NEAR(actual.width, wanted.width, 1e-9);
        EXPECT_NEAR(actual.height, wanted.height, 1e-9);
        EXPECT_EQ(actual.edge, wanted.edge);
    };
    // Anchor (0.1, 0.1, 0.4, 0.2) is left, top, right and bottom: x = 0.1 × 1000 = 100, y = 0.1 ×
    // 800 = 80, width (0.4 − 0.1) × 1000 = 300, height (0.2 − 0.1) × 800 = 80.
    expectAnchor(shareAnchor({0, 0, 1000, 800, true}, {0.1, 0.1, 0.4, 0.2}),
                 {100, 80, 300, 80, RectEdge::maxY});
    // Not flipped: y counts from the bottom, and the lower edge is the minimum y.
    expectAnchor(shareAnchor({10, 20, 1000, 800, false}, {0.1, 0.1, 0.4, 0.2}),
                 {110, 660, 300, 80, RectEdge::minY});
    // The copied-files form puts "copy" on its own line before the address; the URI list ends the
    // address with CR LF.
    EXPECT_EQ(copiedFilesList("file:///home/p"), "copy\nfile:///home/p");
    EXPECT_EQ(folderUriList("file:///home/p"), "file:///home/p\r\n");
}

TEST(EditCommands, ThePageFirstThenTheFallback) {
    EXPECT_EQ(editCommandScript(EditCommand::undo),
              "window.modaroHistoryCommand?.('undo') ?? false");
    EXPECT_EQ(editCommandScript(EditCommand::redo),
              "window.modaroHistoryCommand?.('redo') ?? false");
    EXPECT_EQ(editCommandScript(EditCommand::copy),
              "window.modaroPhotoClipboard?.('copy') ?? false");
    EXPECT_EQ(editCommandScript(EditCommand::paste),
              "window.modaroPhotoClipboard?.('paste') ?? false");
    EXPECT_EQ(editCommandScript(EditCommand::selectAll), "window.modaroSelectAll?.() ?? false");
    // Undo and redo ask the page whenever there is one, key or not, and do nothing without one;
    // copy, paste and select all ask only when there is a page and the workbench window is key,
    // and otherwise act at once through the standard action.
    struct Start {
        EditCommand command;
        bool page;
        bool key;
        EditStart start;
    };
    const Start starts[] = {
        {EditCommand::undo, true, false, EditStart::askPage},
        {EditCommand::redo, true, true, EditStart::askPage},
        {EditCommand::undo, false, true, EditStart::nothing},
        {EditCommand::copy, true, true, EditStart::askPage},
        {EditCommand::copy, true, false, EditStart::standardActionNow},
        {EditCommand::paste, false, true, EditStart::standardActionNow},
        {EditCommand::selectAll, true, false, EditStart::standardActionNow},
    };
    for (const auto& s : starts) {
        EXPECT_EQ(editStart(s.command, s.page, s.key), s.start)
            << static_cast<int>(s.command) << s.page << s.key;
    }
    // A handled command needs nothing more; a declined undo or redo always falls back on the
    // workbench's own undo, while declined copy, paste or select all use the standard action only
    // if the workbench window is still key.
    struct After {
        EditCommand command;
        bool handled;
        bool stillKey;
        EditFallback fallback;
    };
    const After afters[] = {
        {EditCommand::undo, true, true, EditFallback::none},
        {EditCommand::undo, false, false, EditFallback::workbenchUndo},
        {EditCommand::redo, false, true, EditFallback::workbenchUndo},
        {EditCommand::copy, true, true, EditFallback::none},
        {EditCommand::copy, false, true, EditFallback::standardAction},
        {EditCommand::paste, false, false, EditFallback::none},
        {EditCommand::selectAll, false, true, EditFallback::standardAction},
    };
    for (const auto& a : afters) {
        EXPECT_EQ(editFallback(a.command, a.handled, a.stillKey), a.fallback)
            << static_cast<int>(a.command) << a.handled << a.stillKey;
    }
}

// -- The commands against a recording desktop ------------------------------------

class RecordingMenuShell : public MenuShell {
public:
    // These three flags answer the shell's queries and can be flipped mid-test to imitate the
    // window closing or losing key status.
    bool mainWindow = true;
    bool page = true;
    bool key = true;
    // Every outward action is logged here in order, so tests compare whole sequences.
    std::vector<std::string> events;
    // Page evaluations are not answered at once; their callbacks wait here, oldest first, until
    // answer is called.
    std::vector<PageResult> pending;
    // Each fetch records its address and timeout, and its callback waits in fetchDone at the same
    // index, so tests can answer fetches in any order.
    std::vector<std::pair<std::string, double>> fetches;
    std::vector<std::function<void(std::optional<std::string>)>> fetchDone;
    std::vector<MenuEntry> recent;
    // Only paths in this set count as folders for the share check.
    std::set<std::string> folders{"/home/u/Project"};
    // The same 1000 × 800 flipped view as the anchor example, so a share logs as "100,80 300x80".
    std::optional<ViewBounds> bounds = ViewBounds{0, 0, 1000, 800, true};

    bool hasMainWindow() const override { return mainWindow; }
    void presentMainWindow() override { events.push_back("present"); }
    bool hasWorkbenchPage() const override { return page; }
    bool workbenchWindowIsKey() const override { return key; }
    void evaluateInPage(const std::string& script, PageResult done) override {
        events.push_back(script);
        pending.push_back(std::move(done));
    }
    void beep() override { events.push_back("beep"); }
    void openInBrowser(const std::string& url) override { events.push_back("browse " + url); }
    // The command is logged as its enum's integer value, which the edit tests rebuild the same
    // way.
    void standardAction(MenuCommand command) override {
        events.push_back("standard " + std::to_string(static_cast<int>(command)));
    }
    void workbenchUndo(bool redo) override {
        events.push_back(redo ? "native redo" : "native undo");
    }
    void showRecentProjects(const std::vector<MenuEntry>& entries) override { recent = entries; }
    void fetch(const std::string& url, double timeout,
               std::function<void(std::optional<std::string>)> done) override {
        fetches.emplace_back(url, timeout);
        fetchDone.push_back(std::move(done));
    }
    bool isFolder(const std::string& path) const override { return folders.count(path) > 0; }
    std::optional<ViewBounds> workbenchViewBounds() const override { return bounds; }
    void showSharingPicker(const std::string& path, const ShareAnchor& anchor) override {
        // Each anchor value is rounded to a whole number, so floating results compare as plain
        // text.
        auto whole = [](double v) {
            return std::to_string(std::lround(v));
        };
        events.push_back("share " + path + " " + whole(anchor.x) + "," + whole(anchor.y) + " " +
                         whole(anchor.width) + "x" + whole(anchor.height));
    }
    void showAbout() override { events.push_back("about panel"); }
    void showReleaseNotes() override { events.push_back("release notes panel"); }
    // Answers the oldest evaluation still waiting.
    void answer(std::optional<json> value) {
        // Requires at least one waiting evaluation; answers go strictly in the order the
        // evaluations were made.
        auto done = std::move(pending.front());
        pending.erase(pending.begin());
        done(std::move(value));
    }
};

class MenuCommandsTest : public ::testing::Test {
protected:
    NoStore store;
    QuietAppearanceShell appearanceShell;
    LightSystem system;
    // Starts with no page preferences reported, which keeps the Preferences command idle until the
    // page reports them.
    Appearance appearance{store, appearanceShell, system, Theme::dark, false, "2.4.0"};
    RecordingMenuShell shell;
    // The service base address is used for the project list, the second address is what Creative
    // Direction opens in the browser.
    MenuCommands commands{shell, appearance, "http://127.0.0.1:9786/", "https://example.test/"};
};

// Only the JSON Boolean true counts as the page taking a hook command; false, the string "true",
// 1, an object or no value each make exactly one beep.
TEST_F(MenuCommandsTest, ACommandHookBeepsOnceUnlessThePageAnswersTrue) {
    const std::vector<std::pair<std::optional<json>, bool>> answers{
        {json(true), false}, {json(false), true},    {json("true"), true},
        {json(1), true},     {json::object(), true}, {std::nullopt, true},
    };
    for (const auto& [value, beeps] : answers) {
        shell.events.clear();
        commands.perform(MenuCommand::showShortcuts);
        // The window is brought forward before the script is sent, and nothing else happens until
        // the page answers.
        ASSERT_EQ(shell.events,
                  (std::vector<std::string>{"present", "window.modaroShowShortcuts?.() ?? false"}));
        shell.answer(value);
        EXPECT_EQ(std::count(shell.events.begin(), shell.events.end(), "beep"), beeps ? 1 : 0)
            << (value ? value->dump() : "(no value)");
    }
    // Each hook's own script.
    const std::vector<std::pair<MenuCommand, std::string>> hooks{
        {MenuCommand::checkForUpdates, "window.modaroCheckForUpdates?.(true) ?? false"},
        {MenuCommand::showFirstUse, "window.modaroShowFirstUse?.() ?? false"},
    };
    // Each hook has its own script; the update check passes true to its hook.
    for (const auto& [command, script] : hooks) {
        shell.events.clear();
        commands.perform(command);
        EXPECT_EQ(shell.events.back(), script);
        shell.answer(json(true));
    }
    // No web view (the window has closed): no script and no sound.
    shell.events.clear();
    shell.page = false;
    shell.mainWindow = false;
    commands.perform(MenuCommand::checkForUpdates);
    // Without a page or main window there is neither a present, a script nor a beep.
    EXPECT_TRUE(shell.events.empty());
}

// Both panels are native and open straight away, with no present and no script, whether or not the
// page exists.
TEST_F(MenuCommandsTest, AboutAndReleaseNotesOpenTheirPanelsWithOrWithoutThePage) {
    for (bool page : {true, false}) {
        shell.events.clear();
        shell.page = page;
        shell.mainWindow = page;
        commands.perform(MenuCommand::showAbout);
        commands.perform(MenuCommand::showReleaseNotes);
        EXPECT_EQ(shell.events, (std::vector<std::string>{"about panel", "release notes panel"}));
    }
}

TEST_F(MenuCommandsTest, PreferencesWaitForThePageAndToolsForTheirSet) {
    // Until the page reports its preferences, the Preferences command does nothing at all.
    commands.perform(MenuCommand::showWorkbenchPreferences);
    EXPECT_TRUE(shell.events.empty());
    appearance.pagePreferencesReported(Theme::dark, false);
    commands.perform(MenuCommand::showWorkbenchPreferences);
    EXPECT_EQ(shell.events.back(), "window.modaroShowAppPreferences?.() ?? false");
    shell.events.clear();
    commands.perform(MenuCommand::showToolboxTool, "tool-cutout");
    EXPECT_EQ(shell.events.back(), "window.modaroShowToolbox?.('tool-cutout') ?? false");
    shell.events.clear();
    // A tool id outside the accepted three, or no id, sends no script and makes no sound.
    commands.perform(MenuCommand::showToolboxTool, "tool-x');beep('");
    commands.perform(MenuCommand::showToolboxTool, std::nullopt);
    EXPECT_TRUE(shell.events.empty());
    commands.perform(MenuCommand::openCreativeGuidance);
    EXPECT_EQ(shell.events, (std::vector<std::string>{"browse https://example.test/"}));
}

// Project commands bring the window forward, send the action through projectCommandScript and beep
// when the page answers false.
TEST_F(MenuCommandsTest, ProjectCommandsAskThePageAndBeepWhenNotTaken) {
    commands.perform(MenuCommand::newProject);
    EXPECT_EQ(shell.events,
              (std::vector<std::string>{
                  "present", R"(window.modaroNativeProjectAction?.(...["new",""]) ?? false)"}));
    shell.answer(json(true));
    shell.events.clear();
    commands.perform(MenuCommand::openRecentProject, "a\"b");
    EXPECT_EQ(shell.events.back(),
              R"(window.modaroNativeProjectAction?.(...["recent","a\"b"]) ?? false)");
    shell.answer(json(false));
    EXPECT_EQ(shell.events.back(), "beep");
    // A recent item without an id does nothing at all.
    shell.events.clear();
    commands.perform(MenuCommand::openRecentProject, std::nullopt);
    EXPECT_TRUE(shell.events.empty());
    // While the service is starting there is no page: one beep, no script.
    shell.page = false;
    // With no page there is not even a present, only the beep.
    commands.perform(MenuCommand::closeProject);
    EXPECT_EQ(shell.events, (std::vector<std::string>{"beep"}));
}

// Only the File menu under its current-language title and the recent submenu fetch the list; every
// answer is applied in the order it arrives, so the last one decides.
TEST_F(MenuCommandsTest, EachOpeningFetchesTheListAndTheLastAnswerDecides) {
    commands.menuWillOpen(false, "编辑");
    EXPECT_TRUE(shell.fetches.empty());
    commands.menuWillOpen(false, "文件");
    commands.menuWillOpen(true, "最近项目");
    ASSERT_EQ(shell.fetches.size(), 2u);
    EXPECT_EQ(shell.fetches[0],
              (std::pair<std::string, double>{"http://127.0.0.1:9786/api/projects", 2.5}));
    // Answering the first fetch shows its single project.
    shell.fetchDone[0](R"({"projects": [{"id": "x", "name": "X"}]})");
    ASSERT_EQ(shell.recent.size(), 1u);
    EXPECT_EQ(shell.recent[0].title, "X");
    // The slower answer failed (timeout): the placeholder, in the language of now.
    appearance.applyPreferences(Theme::dark, true);
    shell.fetchDone[1](std::nullopt);
    ASSERT_EQ(shell.recent.size(), 1u);
    EXPECT_EQ(shell.recent[0], noRecentProjectsEntry(true));
}

// Walks the edit table against the recording shell, answering each page evaluation by hand to pick
// the branch.
TEST_F(MenuCommandsTest, EditCommandsFallBackOnlyWhereTheyShould) {
    // Copy declined while the workbench window is still key: the standard copy.
    commands.perform(MenuCommand::copy);
    EXPECT_EQ(shell.events,
              (std::vector<std::string>{"window.modaroPhotoClipboard?.('copy') ?? false"}));
    shell.answer(json(false));
    EXPECT_EQ(shell.events.back(),
              "standard " + std::to_string(static_cast<int>(MenuCommand::copy)));
    // Taken by the page: nothing else.
    shell.events.clear();
    commands.perform(MenuCommand::paste);
    shell.answer(json(true));
    EXPECT_EQ(shell.events.size(), 1u);
    // Declined, but another window became key meanwhile: nothing.
    shell.events.clear();
    // The key flag changes between request and answer; editFallback reads it when the answer
    // comes, so no standard action follows.
    commands.perform(MenuCommand::selectAll);
    shell.key = false;
    shell.answer(std::nullopt);
    EXPECT_EQ(shell.events.size(), 1u);
    // Another window is key: select all goes to it at once; undo still asks the page
    // and falls back on the workbench window's own undo.
    shell.events.clear();
    commands.perform(MenuCommand::selectAll);
    commands.perform(MenuCommand::undo);
    // The string "true" is not the Boolean true, so the undo counts as declined and the workbench
    // undo runs.
    shell.answer(json("true"));
    EXPECT_EQ(shell.events,
              (std::vector<std::string>{
                  "standard " + std::to_string(static_cast<int>(MenuCommand::selectAll)),
                  "window.modaroHistoryCommand?.('undo') ?? false", "native undo"}));
    // No page: undo does nothing, copy acts at once.
    shell.events.clear();
    shell.page = false;
    // Without a page, redo does nothing and copy goes straight to the standard action.
    commands.perform(MenuCommand::redo);
    commands.perform(MenuCommand::copy);
    EXPECT_EQ(shell.events, (std::vector<std::string>{"standard " + std::to_string(static_cast<int>(
                                                                        MenuCommand::copy))}));
}

TEST_F(MenuCommandsTest, AShareRequestOpensThePickerOrBeeps) {
    // The path is in the recording folder set, so the picker opens at the anchor worked out from
    // the shell's view bounds.
    commands.showProjectSharing({{"path", "/home/u/Project"}, {"anchor", {0.1, 0.1, 0.4, 0.2}}});
    EXPECT_EQ(shell.events, (std::vector<std::string>{"share /home/u/Project 100,80 300x80"}));
    // A path that is not a known folder, a zero-width anchor and a body that is not an object each
    // end in a single beep.
    for (const json& body :
         {json{{"path", "/home/u/file.txt"}, {"anchor", {0.1, 0.1, 0.4, 0.2}}},
          json{{"path", "/home/u/Project"}, {"anchor", {0.2, 0.1, 0.2, 0.3}}}, json("share")}) {
        shell.events.clear();
        commands.showProjectSharing(body);
        EXPECT_EQ(shell.events, (std::vector<std::string>{"beep"})) << body.dump();
    }
}

// The page's share message travels in the core: the router, the bridge and the menu
// commands, which own the sharing picker's decision; the desktop only shows it.
TEST_F(MenuCommandsTest, ThePagesShareMessageReachesThePickerThroughTheBridge) {
    testing::FakeVolumes volumes;
    testing::ScriptedPage page;
    testing::ScriptedDialogs dialogs;
    // Every piece built here localizes through the fixture's appearance, so all share one current
    // language.
    Localizer localized = [this](const std::string& chinese, const std::string& english) {
        return appearance.localized(chinese, english);
    };
    CameraCards cards{volumes, store, page, dialogs, localized};
    ImportPickers pickers{dialogs, page, localized, [] {
                          }};
    ProjectFolderChooser folders{dialogs, localized, [] {
                                 }};
    // The bridge is given the fixture's menu commands, so share messages land on the same
    // recording shell.
    WorkbenchBridge bridge{appearance, cards, pickers, folders, commands};
    MessageRouter router{bridge, "http://127.0.0.1:9786/"};
    // The sender facts match the router's base address; the test below changes only
    // fromWorkbenchView.
    const SenderFacts workbenchPage{true, true, true, "http://127.0.0.1:9786/",
                                    "http://127.0.0.1:9786"};

    // A routed message produces the same picker event as calling showProjectSharing directly.
    router.receive("modaroShareProject",
                   {{"path", "/home/u/Project"}, {"anchor", {0.1, 0.1, 0.4, 0.2}}}, workbenchPage);
    EXPECT_EQ(shell.events, (std::vector<std::string>{"share /home/u/Project 100,80 300x80"}));
    shell.events.clear();
    router.receive("modaroShareProject",
                   {{"path", "/home/u/file.txt"}, {"anchor", {0.1, 0.1, 0.4, 0.2}}}, workbenchPage);
    EXPECT_EQ(shell.events, (std::vector<std::string>{"beep"}));
    shell.events.clear();
    SenderFacts preview = workbenchPage;
    preview.fromWorkbenchView = false;
    // A sender outside the workbench view is dropped silently, without even a beep.
    router.receive("modaroShareProject",
                   {{"path", "/home/u/Project"}, {"anchor", {0.1, 0.1, 0.4, 0.2}}}, preview);
    EXPECT_TRUE(shell.events.empty()) << "a preview's request never reaches the picker";
}

} // namespace
} // namespace modaro::launcher
