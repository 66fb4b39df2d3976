/*
 * Checks the chooser's start folder for each kind of initial path against a fixed home folder, and
 * the one-line test applied before a chosen path is printed.
 */
#include "picker/start_folder.hpp"

#include <gtest/gtest.h>

namespace modaro::picker {
namespace {

TEST(StartFolder, FolderItselfTheFilesFolderOrHome) {
    struct Case {
        std::string initial;
        PathKind kind;
        std::optional<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"", PathKind::missing, std::nullopt},
        {"/srv/shoots", PathKind::folder, "/srv/shoots"},
        {"/srv/shoots/IMG_1.JPG", PathKind::file, "/srv/shoots"},
        {"/vmlinuz", PathKind::file, "/"},
        {"notes.txt", PathKind::file, "."},
        {"/srv/gone", PathKind::missing, "/home/me"},
        {"relative/gone", PathKind::missing, "/home/me"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(chooserStartFolder(c.initial, c.kind, "/home/me"), c.expected) << c.initial;
    }
}

TEST(StartFolder, OnlyPathsWithoutLineFeedsFitTheOutput) {
    EXPECT_TRUE(printableAsOneLine("/srv/Spring Look ü"));
    // Only a line feed makes a path unprintable; a tab and non-ASCII characters are fine. The two
    // refusal texts differ by language.
    EXPECT_TRUE(printableAsOneLine("/srv/tab\there"));
    EXPECT_FALSE(printableAsOneLine("/srv/new\nline"));
    EXPECT_NE(lineBreakRefusal(true), lineBreakRefusal(false));
}

} // namespace
} // namespace modaro::picker
