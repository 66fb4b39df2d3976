/*
 * Checks how arguments become a mode: a parameterised table decides which mode wins, then further
 * tests check the fields each mode receives. Option words match exactly and only with their exact
 * argument count. Any other one to three arguments become a chooser, and zero or four give usage.
 */
#include "picker/dispatch.hpp"

#include <gtest/gtest.h>

namespace modaro::picker {
namespace {

struct DispatchCase {
    const char* name;
    std::vector<std::string> arguments;
    std::size_t expectedMode; // index into Mode
};

class DispatchTable : public ::testing::TestWithParam<DispatchCase> {};

TEST_P(DispatchTable, PicksTheFirstModeWhosePatternFits) {
    const auto& c = GetParam();
    EXPECT_EQ(dispatch(c.arguments).index(), c.expectedMode);
}

// These indexes follow the order of the alternatives in Mode, as variant::index() reports them.
constexpr std::size_t logo = 0, icon = 1, clipboard = 2, usage = 3, chooser = 4;

INSTANTIATE_TEST_SUITE_P(
    ByCountAndOptionWord, DispatchTable,
    ::testing::Values(
        DispatchCase{"NoArgument", {}, usage},
        DispatchCase{"FourArguments", {"a", "b", "c", "d"}, usage},
        DispatchCase{"LogoWithExtraArgument", {"--logo-pdf", "in.pdf", "out.png", "x"}, usage},
        DispatchCase{"Logo", {"--logo-pdf", "in.pdf", "out.png"}, logo},
        DispatchCase{"LogoWithOnePathIsAChooser", {"--logo-pdf", "in.pdf"}, chooser},
        DispatchCase{"FolderIcon", {"--pink-folder-icon", "/tmp/x"}, icon},
        DispatchCase{
            "FolderIconWithTwoPathsIsAChooser", {"--pink-folder-icon", "/x", "y"}, chooser},
        DispatchCase{"ClipboardRead", {"--photo-clipboard", "read"}, clipboard},
        DispatchCase{"ClipboardUnknownAction", {"--photo-clipboard", "copy"}, clipboard},
        DispatchCase{"ClipboardAloneIsAChooser", {"--photo-clipboard"}, chooser},
        DispatchCase{"OptionWordsAreExact", {"--PHOTO-CLIPBOARD", "read"}, chooser},
        DispatchCase{"TitleOnly", {"Choose a folder"}, chooser},
        DispatchCase{"TitleMessageFolder", {"t", "m", "/start"}, chooser}),
    [](const ::testing::TestParamInfo<DispatchCase>& info) { return info.param.name; });

TEST(Dispatch, FillsTheModeArguments) {
    auto logoMode = std::get<LogoMode>(dispatch({"--logo-pdf", "in.pdf", "out.png"}));
    EXPECT_EQ(logoMode.pdfPath, "in.pdf");
    EXPECT_EQ(logoMode.pngPath, "out.png");
    EXPECT_EQ(std::get<FolderIconMode>(dispatch({"--pink-folder-icon", "/p"})).folderPath, "/p");
    // The action word is passed on as given; the table shows that "copy" also selects clipboard
    // mode.
    EXPECT_EQ(std::get<ClipboardMode>(dispatch({"--photo-clipboard", "write"})).action, "write");

    auto titleOnly = std::get<ChooserMode>(dispatch({"Choose a folder"}));
    EXPECT_EQ(titleOnly.title, "Choose a folder");
    EXPECT_EQ(titleOnly.message, "");
    EXPECT_EQ(titleOnly.initialFolder, "");
    // An option word with the wrong count falls through to the chooser, with its words taken as
    // title and message.
    auto fallthrough = std::get<ChooserMode>(dispatch({"--logo-pdf", "in.pdf"}));
    EXPECT_EQ(fallthrough.title, "--logo-pdf");
    EXPECT_EQ(fallthrough.message, "in.pdf");
    auto full = std::get<ChooserMode>(dispatch({"T", "M", "/start"}));
    EXPECT_EQ(full.message, "M");
    EXPECT_EQ(full.initialFolder, "/start");
}

TEST(Dispatch, UsageLineIsExact) {
    // The usage text is compared byte for byte, trailing newline included.
    EXPECT_EQ(usageLine, "Usage: ModaroPicker <title> [message] [initial-folder]\n");
}

} // namespace
} // namespace modaro::picker
