/*
 * Tests the command-line parser, the JSON output wrapper and the huge-page tunables helper through
 * their public functions. A parameterised table feeds whole argument lists to parseCommandLine and
 * checks that each one yields either a Command or exactly the expected PhotoVisionError message,
 * which shows which check runs first. Other tests read the fields a parsed Command carries, check
 * that succeeded turns a JSON value into compact output or into a failing outcome, and check how
 * tunablesWithHugePages merges the huge-page tunable into an existing setting and which command
 * words ask for huge pages.
 */
#include "vision/command_line.hpp"
#include "vision/huge_pages.hpp"
#include "vision/output.hpp"

#include <gtest/gtest.h>

namespace modaro::vision {
namespace {

// One row of the validation table. The argument list includes the program name at index 0, and the
// error is the exact message expected, where an empty message means the list must parse into a
// Command.
struct ArgumentCase {
    std::vector<std::string> arguments;
    std::string error; // empty: accepted
};

class ArgumentValidation : public testing::TestWithParam<ArgumentCase> {};

// Success rows only check for the Command alternative. Failure rows assert the error alternative
// first, so std::get below never runs on the wrong alternative, and then compare the message
// exactly.
TEST_P(ArgumentValidation, GivesTheFirstErrorInOrder) {
    const auto& c = GetParam();
    const auto parsed = parseCommandLine(c.arguments);
    if (c.error.empty()) {
        EXPECT_TRUE(std::holds_alternative<Command>(parsed));
    } else {
        ASSERT_TRUE(std::holds_alternative<PhotoVisionError>(parsed));
        EXPECT_EQ(std::get<PhotoVisionError>(parsed).message, c.error);
    }
}

// The rows show the order of checks: a missing photo path is reported before the command word is
// looked up, so an unknown word without a path still gets the path message. The word is matched
// case-sensitively and an empty word is unknown. archive-card-text needs exactly one region
// argument after the path, mask needs both an output path and a mode, and surplus arguments to
// other commands are accepted. Each test is named by its row index.
INSTANTIATE_TEST_SUITE_P(
    Table, ArgumentValidation,
    testing::Values(ArgumentCase{{"vision"}, "缺少图像路径"},
                    ArgumentCase{{"vision", "faces"}, "缺少图像路径"},
                    ArgumentCase{{"vision", "nonsense"}, "缺少图像路径"},
                    ArgumentCase{{"vision", "Faces", "a.jpg"}, "未知图像指令"},
                    ArgumentCase{{"vision", "", "a.jpg"}, "未知图像指令"},
                    ArgumentCase{{"vision", "archive-card-text", "a.jpg"}, "缺少名卡范围"},
                    ArgumentCase{{"vision", "archive-card-text", "a.jpg", "[]", "x"},
                                 "缺少名卡范围"},
                    ArgumentCase{{"vision", "archive-card-text", "a.jpg", "[]"}, ""},
                    ArgumentCase{{"vision", "mask", "a.jpg"}, "缺少抠图参数"},
                    ArgumentCase{{"vision", "mask", "a.jpg", "out.png"}, "缺少抠图参数"},
                    ArgumentCase{{"vision", "mask", "a.jpg", "out.png", "subject"}, ""},
                    ArgumentCase{{"vision", "faces", "a.jpg", "extra", "more"}, ""},
                    ArgumentCase{{"vision", "pose", "a.jpg"}, ""},
                    ArgumentCase{{"vision", "analyze", "a.jpg"}, ""},
                    ArgumentCase{{"vision", "detail", "a.jpg"}, ""},
                    ArgumentCase{{"vision", "roster-text", "a.jpg"}, ""}),
    [](const testing::TestParamInfo<ArgumentCase>& info) { return std::to_string(info.index); });

// For mask the parser fills the photo path, the output path and the person flag from the fifth
// argument; for archive-card-text it keeps the regions argument verbatim as text. The program-name
// slot is not checked, so "v" works as well as "vision".
TEST(CommandLine, ReadsEachCommandsArguments) {
    const auto mask =
        std::get<Command>(parseCommandLine({"v", "mask", "in.jpg", "out.png", "person"}));
    EXPECT_EQ(mask.word, CommandWord::mask);
    EXPECT_EQ(mask.photoPath, "in.jpg");
    EXPECT_EQ(mask.outputPath, "out.png");
    EXPECT_TRUE(mask.personMode);
    // Only the exact word selects person mode.
    EXPECT_FALSE(std::get<Command>(parseCommandLine({"v", "mask", "i", "o", "Person"})).personMode);
    const auto card =
        std::get<Command>(parseCommandLine({"v", "archive-card-text", "p", "[[0,0,1,1]]"}));
    EXPECT_EQ(card.word, CommandWord::archiveCardText);
    EXPECT_EQ(card.regions, "[[0,0,1,1]]");
    EXPECT_EQ(std::get<Command>(parseCommandLine({"v", "roster-text", "p"})).word,
              CommandWord::rosterText);
}

// succeeded serialises without whitespace or a trailing newline, exits with 0 and leaves standard
// error empty. A top-level array works as well as an object.
TEST(Output, SuccessIsCompactJsonWithoutNewline) {
    const auto outcome = succeeded(nlohmann::json{{"faces", nlohmann::json::array()}});
    EXPECT_EQ(outcome.exitStatus, 0);
    EXPECT_EQ(outcome.standardOutput, R"({"faces":[]})");
    EXPECT_TRUE(outcome.standardError.empty());
    EXPECT_EQ(succeeded(nlohmann::json::array()).standardOutput, "[]");
}

// The string holds bytes that are not valid UTF-8, so serialisation fails. The outcome then has
// exit status 1 and an error message, and none of the array already serialised reaches standard
// output.
TEST(Output, UnserialisableResultFailsWithoutPartialOutput) {
    const auto outcome = succeeded(nlohmann::json::array({"ok", std::string("\xff\xfe")}));
    EXPECT_EQ(outcome.exitStatus, 1);
    EXPECT_TRUE(outcome.standardOutput.empty());
    EXPECT_FALSE(outcome.standardError.empty());
}

// tunablesWithHugePages takes the current tunables string, or nullptr when it is unset, and
// returns the value to set, or nullopt when nothing should change. An unset or empty value becomes
// the huge-page tunable alone. Other settings are kept and the tunable is appended after a colon,
// and a longer name that only shares the prefix does not count. Any existing hugetlb entry,
// whatever its value, yields nullopt.
TEST(HugePages, TurnedOnOnceKeepingOtherSettings) {
    const struct {
        const char* current;
        std::optional<std::string> wanted;
    } cases[] = {
        {nullptr, "glibc.malloc.hugetlb=1"},
        {"", "glibc.malloc.hugetlb=1"},
        {"glibc.malloc.check=3", "glibc.malloc.check=3:glibc.malloc.hugetlb=1"},
        {"glibc.malloc.hugetlbx=1", "glibc.malloc.hugetlbx=1:glibc.malloc.hugetlb=1"},
        {"glibc.malloc.hugetlb=0", std::nullopt},                      // the user's choice stands
        {"glibc.malloc.check=3:glibc.malloc.hugetlb=1", std::nullopt}, // already restarted
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tunablesWithHugePages(c.current), c.wanted) << (c.current ? c.current : "unset");
    }
    EXPECT_TRUE(wantsHugePages(CommandWord::analyze));
    EXPECT_TRUE(wantsHugePages(CommandWord::mask));
    EXPECT_FALSE(wantsHugePages(CommandWord::faces));
}

} // namespace
} // namespace modaro::vision
