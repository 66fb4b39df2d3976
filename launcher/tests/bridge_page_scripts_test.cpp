// Every script text the native side runs in the workbench page, character for
// character: the page we talk to is not ours, so these texts are the contract.
#include "launcher/app/page_scripts.hpp"
#include "launcher/bridge/relay_scripts.hpp"

#include <gtest/gtest.h>

namespace modaro::launcher {
namespace {

TEST(PageScripts, CommandHooksWithNoArgumentsABooleanOrAFixedWord) {
    EXPECT_EQ(commandHookCall("modaroShowShortcuts"), "window.modaroShowShortcuts?.() ?? false");
    EXPECT_EQ(commandHookCall("modaroCheckForUpdates", true),
              "window.modaroCheckForUpdates?.(true) ?? false");
    EXPECT_EQ(commandHookCallWithWord("modaroHistoryCommand", "undo"),
              "window.modaroHistoryCommand?.('undo') ?? false");
    EXPECT_EQ(commandHookCallWithWord("modaroShowToolbox", "image-conversion"),
              "window.modaroShowToolbox?.('image-conversion') ?? false");
    // A "word" that could leave its quotes is not a word of the program.
    for (const char* word : {"it's", "a\"b", "back\\slash", "line\nbreak", "cr\r", "x\u2028y"}) {
        // An apostrophe, double quote, backslash, CR, LF or line separator could end the quoted
        // literal or the line, so the word is refused with nullopt instead of escaped.
        EXPECT_EQ(commandHookCallWithWord("modaroHistoryCommand", word), std::nullopt) << word;
    }
}

TEST(PageScripts, FreeTextIsSpreadFromAJsonList) {
    struct Case {
        std::string id;
        std::string expected;
    };
    const Case cases[] = {
        {"p-2026-spring",
         R"(window.modaroNativeProjectAction?.(...["open","p-2026-spring"]) ?? false)"},
        {"p-quote\"back\\slash",
         R"(window.modaroNativeProjectAction?.(...["open","p-quote\"back\\slash"]) ?? false)"},
        {"');alert(1);('",
         R"(window.modaroNativeProjectAction?.(...["open","');alert(1);('"]) ?? false)"},
        {"two\nlines\r\tend",
         R"(window.modaroNativeProjectAction?.(...["open","two\nlines\r\tend"]) ?? false)"},
        {"sep\u2028para\u2029",
         R"(window.modaroNativeProjectAction?.(...["open","sep\u2028para\u2029"]) ?? false)"},
        {"春季造型 👗", "window.modaroNativeProjectAction?.(...[\"open\",\"春季造型 👗\"]) ?? false"},
        {"</script>", R"(window.modaroNativeProjectAction?.(...["open","</script>"]) ?? false)"},
        {std::string("nul\0x", 5),
         R"(window.modaroNativeProjectAction?.(...["open","nul\u0000x"]) ?? false)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(commandHookCallSpreading("modaroNativeProjectAction", {"open", c.id}), c.expected)
            << c.id;
    }
}

// A stray byte, a cut-off sequence, an encoded surrogate and an overlong form each make both
// builders return nullopt, so nothing is run.
TEST(PageScripts, TextThatIsNotUtf8RunsNothing) {
    for (const std::string bad : {"\xff", "abc\xc3", "\xed\xa0\x80" /* a lone surrogate */,
                                  "\xc0\xaf" /* overlong slash */}) {
        EXPECT_EQ(commandHookCallSpreading("modaroNativeProjectAction", {"open", bad}),
                  std::nullopt);
        EXPECT_EQ(asyncCall("return true", {{"paths", {bad}}}), std::nullopt);
    }
}

// Truthy values such as "true", 1 or [true] don't count. nullopt stands for an evaluation error or
// an undefined result.
TEST(PageScripts, OnlyTheBooleanTrueCountsAsHandled) {
    using nlohmann::json;
    EXPECT_TRUE(handledByPage(json(true)));
    for (const json& value :
         {json(false), json("true"), json(1), json::object(), json::array({true}), json(nullptr)}) {
        EXPECT_FALSE(handledByPage(value)) << value.dump();
    }
    EXPECT_FALSE(handledByPage(std::nullopt)) << "an evaluation error or undefined";
}

// The query's "=== true" reduces any page answer to a boolean. The notification passes 'dark' or
// 'light' as a fixed word.
TEST(PageScripts, QueryAndNotification) {
    EXPECT_EQ(canImportCardQuery(), "window.modaroCanImportCard?.() === true");
    EXPECT_EQ(systemAppearanceNotification(true), "window.modaroSetSystemAppearance?.('dark')");
    EXPECT_EQ(systemAppearanceNotification(false), "window.modaroSetSystemAppearance?.('light')");
}

// Names come out in sorted key order, and each value is passed as JSON text, so strings keep their
// quotes and the prologue rebinds each name with JSON.parse. With no arguments the body is
// unchanged. Names must be plain identifiers: empty, a leading digit, a hyphen, punctuation or a
// space is refused, and so is a non-object arguments value.
TEST(PageScripts, AsyncCallsDecodeTheirNamedArgumentsInAPrologue) {
    const std::string body = "await window.modaroImportLocalSelection(paths, category, folders, "
                             "page, project, skipAutomatic); return true";
    nlohmann::json arguments = {{"paths", {"/media/CARD/DCIM/a \"1\".jpg", "/tmp/b\\c.jpg"}},
                                {"category", "look"},
                                {"folders", false},
                                {"page", "intake"},
                                {"project", "p-1"},
                                {"skipAutomatic", true}};
    auto call = asyncCall(body, arguments);
    ASSERT_TRUE(call);
    EXPECT_EQ(call->body, "category = JSON.parse(category);\n"
                          "folders = JSON.parse(folders);\n"
                          "page = JSON.parse(page);\n"
                          "paths = JSON.parse(paths);\n"
                          "project = JSON.parse(project);\n"
                          "skipAutomatic = JSON.parse(skipAutomatic);\n" +
                              body);
    using Argument = std::pair<std::string, std::string>;
    const std::vector<Argument> expected{
        {"category", R"("look")"}, {"folders", "false"},
        {"page", R"("intake")"},   {"paths", R"(["/media/CARD/DCIM/a \"1\".jpg","/tmp/b\\c.jpg"])"},
        {"project", R"("p-1")"},   {"skipAutomatic", "true"},
    };
    EXPECT_EQ(call->arguments, expected);

    auto none = asyncCall("return await window.modaroPrepareToClose?.()", nlohmann::json::object());
    ASSERT_TRUE(none);
    EXPECT_EQ(none->body, "return await window.modaroPrepareToClose?.()");
    EXPECT_TRUE(none->arguments.empty());

    for (const char* name : {"", "1st", "a-b", "x;alert(1)//", "a b"}) {
        EXPECT_EQ(asyncCall("return 1", {{name, 1}}), std::nullopt) << name;
    }
    EXPECT_EQ(asyncCall("return 1", nlohmann::json::array()), std::nullopt);
}

// The initial script sets the starting appearance and flags native rename. The observer posts
// theme and language at once and whenever data-appearance-preference or lang changes, but only
// while a theme attribute is set.
TEST(PageScripts, TheTwoAppearanceScripts) {
    EXPECT_EQ(initialAppearanceScript(true), "window.modaroInitialSystemAppearance = 'dark';\n"
                                             "window.modaroHasNativeRenameProject = true;");
    EXPECT_EQ(initialAppearanceScript(false), "window.modaroInitialSystemAppearance = 'light';\n"
                                              "window.modaroHasNativeRenameProject = true;");
    EXPECT_EQ(
        preferencesObserverScript(),
        "(() => {\n"
        "    const root = document.documentElement;\n"
        "    const notify = () => {\n"
        "        const theme = root.dataset.appearancePreference;\n"
        "        if (theme) {\n"
        "            window.webkit.messageHandlers.modaroPreferencesChanged?.postMessage({theme, "
        "language: root.lang});\n"
        "        }\n"
        "    };\n"
        "    new MutationObserver(notify).observe(root, { attributes: true, attributeFilter: "
        "['data-appearance-preference', 'lang'] });\n"
        "    notify();\n"
        "})();");
}

} // namespace
} // namespace modaro::launcher
