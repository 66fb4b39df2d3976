// The About and release-notes panels: the size rule, the texts and the notes file.
#include "launcher/bridge/info_panels.hpp"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

namespace modaro::launcher {
namespace {

// Traced from the cases, the first size is 80% of the screen width by 75% of its height, capped at
// 480 by 420. The second size is 300 by 230 unless the shares are smaller. With no screen, 1024 by
// 720 is used. For example, 300 × 200 gives 240 × 150 for both, and 600 × 560 hits the cap
// exactly.
TEST(InfoPanels, ReleaseNotesSizeFollowsTheScreen) {
    struct Case {
        std::optional<Size> screen;
        PanelGeometry expected;
    };
    const std::vector<Case> cases{
        {Size{1440, 900}, {{480, 420}, {300, 230}}}, {Size{500, 400}, {{400, 300}, {300, 230}}},
        {std::nullopt, {{480, 420}, {300, 230}}},   // 1024 × 720 assumed
        {Size{300, 200}, {{240, 150}, {240, 150}}}, // smaller than the minimum itself
        {Size{600, 560}, {{480, 420}, {300, 230}}}, // exactly the 0.8 and 0.75 shares
    };
    for (const auto& c : cases) {
        EXPECT_EQ(releaseNotesPanelGeometry(c.screen), c.expected)
            << (c.screen ? std::to_string(c.screen->width) : "none");
    }
}

// Title and close button follow the language flag. Heading, download link and the opening of the
// notice stay in Chinese in both languages. The version line is version, a middle dot, the build
// word and number, then four spaces.
TEST(InfoPanels, AboutTextsInBothLanguagesKeepTheChinesePieces) {
    AboutTexts english = aboutTexts(true, "2.3", "41");
    EXPECT_EQ(english.title, "About Modaro");
    EXPECT_EQ(english.versionLine, "2.3 · Build 41    ");
    EXPECT_EQ(english.close, "Close");
    AboutTexts chinese = aboutTexts(false, "", "41");
    EXPECT_EQ(chinese.title, "关于衣境");
    EXPECT_EQ(chinese.versionLine, " · 构建 41    ") << "a missing version leaves the separator";
    EXPECT_EQ(chinese.close, "关闭");
    for (const auto& texts : {english, chinese}) {
        EXPECT_EQ(texts.heading, "衣境 · Modaro");
        EXPECT_EQ(texts.downloadLink, "软件下载");
        EXPECT_EQ(texts.notice.rfind("\n\n使用说明与免责声明\n识别、分类", 0), 0u);
    }
    EXPECT_EQ(releaseNotesTexts(true).title, "Release Notes");
    EXPECT_EQ(releaseNotesTexts(false).title, "版本更新说明");
    // Checked in English mode, the accessible label stays Chinese.
    EXPECT_EQ(releaseNotesTexts(true).accessibleLabel, "版本更新内容");
}

// The notes path is fixed under the resources folder, and there is none without one.
// readReleaseNotes returns the bytes unchanged when they are valid UTF-8, including empty text and
// markup-like text. It returns nothing for a cut-off, overlong, surrogate or Latin-1 sequence, or
// for a missing file.
TEST(InfoPanels, TheNotesFileIsReadAsItIsOnlyWhenItIsUtf8) {
    EXPECT_FALSE(releaseNotesFile(std::nullopt));
    EXPECT_EQ(releaseNotesFile(std::filesystem::path("/b/resources")),
              std::filesystem::path("/b/resources/ModaroWorkbench/web/release-notes.txt"));

    auto folder =
        std::filesystem::temp_directory_path() / ("modaro-notes-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    struct Case {
        const char* name;
        std::string bytes;
        bool readable;
    };
    const std::vector<Case> cases{
        {"plain", "版本 2.4\n<b>not markup</b>\n", true},
        {"empty", "", true},
        {"four-byte character", "\xF0\x9F\x93\xB7", true},
        {"Latin-1 byte", "caf\xE9", false},
        {"cut-off sequence", "\xE7\x89", false},
        {"overlong slash", "\xC0\xAF", false},
        {"surrogate", "\xED\xA0\x80", false},
    };
    for (const auto& c : cases) {
        auto file = folder / "release-notes.txt";
        // Binary mode writes the bytes as given, so the invalid sequences reach the file
        // unchanged.
        std::ofstream(file, std::ios::binary) << c.bytes;
        auto text = readReleaseNotes(file);
        EXPECT_EQ(text.has_value(), c.readable) << c.name;
        if (text) {
            EXPECT_EQ(*text, c.bytes) << c.name;
        }
    }
    EXPECT_FALSE(readReleaseNotes(folder / "missing.txt"));
    std::filesystem::remove_all(folder);
}

} // namespace
} // namespace modaro::launcher
