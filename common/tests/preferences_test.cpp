#include "common/preferences.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

namespace modaro {
namespace {

std::filesystem::path freshFile(const char* name) {
    auto dir = std::filesystem::temp_directory_path() /
               ("modaro-prefs-" + std::to_string(::getpid()) + "-" + name);
    std::filesystem::remove_all(dir);
    return dir / "sub" / "preferences.ini";
}

TEST(Preferences, AbsentUntilStoredThenReadBackByAnotherInstance) {
    auto file = freshFile("roundtrip");
    Preferences writer(file);
    EXPECT_EQ(writer.string("WorkbenchAppearancePreference"), std::nullopt);
    ASSERT_TRUE(writer.setString("WorkbenchAppearancePreference", "light"));
    ASSERT_TRUE(writer.setString("PhotoPrinter", "Canon SELPHY; with = odd\ncharacters"));
    Preferences reader(file);
    EXPECT_EQ(reader.string("WorkbenchAppearancePreference"), "light");
    EXPECT_EQ(reader.string("PhotoPrinter"), "Canon SELPHY; with = odd\ncharacters");
    std::filesystem::remove_all(file.parent_path().parent_path());
}

TEST(Preferences, DamagedFileReadsAsNothingStoredAndIsRepairedOnWrite) {
    auto file = freshFile("damaged");
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << "\x01\x02 this is not a key file [[[";
    Preferences prefs(file);
    EXPECT_EQ(prefs.string("WorkbenchLanguagePreference"), std::nullopt);
    ASSERT_TRUE(prefs.setString("WorkbenchLanguagePreference", "en"));
    EXPECT_EQ(prefs.string("WorkbenchLanguagePreference"), "en");
    std::filesystem::remove_all(file.parent_path().parent_path());
}

} // namespace
} // namespace modaro
