/*
 * Exercises Preferences against real files in the temporary directory. It checks a round trip
 * between two instances, and damaged files whose readable keys must survive a write. It also
 * checks that unreadable lines are kept as comments and that a file the user cannot read is left
 * untouched. Each test works in its own folder, named after the process id and the test, and
 * removes that folder at the end.
 */
#include "common/preferences.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace modaro {
namespace {

// The folder is removed first, so leftovers of an earlier run with the same process id cannot
// change results. The file sits one level deeper, in sub, so setString has to create the missing
// folders.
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
    // The value holds ';', '=' and a line feed, which the key file must escape on write and
    // restore on read for the round trip to match.
    ASSERT_TRUE(writer.setString("PhotoPrinter", "Canon SELPHY; with = odd\ncharacters"));
    Preferences reader(file);
    EXPECT_EQ(reader.string("WorkbenchAppearancePreference"), "light");
    EXPECT_EQ(reader.string("PhotoPrinter"), "Canon SELPHY; with = odd\ncharacters");
    std::filesystem::remove_all(file.parent_path().parent_path());
}

TEST(Preferences, DamagedFileReadsAsNothingStoredAndIsRepairedOnWrite) {
    auto file = freshFile("damaged");
    std::filesystem::create_directories(file.parent_path());
    // Bytes outside any group make GLib refuse the whole file. Repair turns them into a comment,
    // so nothing is stored yet and the write still succeeds.
    std::ofstream(file) << "\x01\x02 this is not a key file [[[";
    Preferences prefs(file);
    EXPECT_EQ(prefs.string("WorkbenchLanguagePreference"), std::nullopt);
    ASSERT_TRUE(prefs.setString("WorkbenchLanguagePreference", "en"));
    EXPECT_EQ(prefs.string("WorkbenchLanguagePreference"), "en");
    std::filesystem::remove_all(file.parent_path().parent_path());
}

std::string contentsOf(const std::filesystem::path& file) {
    // Binary mode returns the bytes as they are on disk, line endings included.
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Damage the user (or another editor) may leave in the file: every key that can
// still be read is read, and survives the next write of another key.
TEST(Preferences, DamagedFileKeepsEveryReadableKeyAcrossAWrite) {
    // Each case surrounds ShowCameraCardImport and ModaroWorkbench.standard with one kind of
    // damage. The damage is a byte order mark, text or a key before the first group, or a broken
    // group header and a line without '=' between the keys; the last key then ends in CRLF.
    struct Case {
        const char* name;
        const char* contents;
    };
    const Case cases[] = {
        {"byte order mark", "\xEF\xBB\xBF[Preferences]\nShowCameraCardImport=false\n"
                            "ModaroWorkbench.standard=10 20 1000 700\n"},
        {"bad line before the group", "oops\n[Preferences]\nShowCameraCardImport=false\n"
                                      "ModaroWorkbench.standard=10 20 1000 700\n"},
        {"key before the group", "Stray=1\n[Preferences]\nShowCameraCardImport=false\n"
                                 "ModaroWorkbench.standard=10 20 1000 700\n"},
        {"bad line among the keys", "[Preferences]\nShowCameraCardImport=false\n[broken\n"
                                    "\x01 no equals sign\n"
                                    "ModaroWorkbench.standard=10 20 1000 700\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto file = freshFile("damage");
        std::filesystem::create_directories(file.parent_path());
        // Binary mode writes the byte order mark and the CRLF exactly as given.
        std::ofstream(file, std::ios::binary) << c.contents;
        Preferences prefs(file);
        EXPECT_EQ(prefs.string("ShowCameraCardImport"), "false");
        // Writing another key is what would drop the existing ones if the damaged file were
        // discarded instead of repaired.
        ASSERT_TRUE(prefs.setString("WorkbenchAppearancePreference", "light"));
        Preferences reader(file);
        EXPECT_EQ(reader.string("ShowCameraCardImport"), "false");
        EXPECT_EQ(reader.string("ModaroWorkbench.standard"), "10 20 1000 700");
        EXPECT_EQ(reader.string("WorkbenchAppearancePreference"), "light");
        std::filesystem::remove_all(file.parent_path().parent_path());
    }
}

TEST(Preferences, UnreadableLinesStayInTheFileAsComments) {
    auto file = freshFile("kept");
    std::filesystem::create_directories(file.parent_path());
    // The line has no '=', so it fails as a key line and is written back behind "# ". The test
    // only looks for the original text.
    std::ofstream(file) << "[Preferences]\nShowCameraCardImport false\n";
    ASSERT_TRUE(Preferences(file).setString("WorkbenchLanguagePreference", "en"));
    EXPECT_NE(contentsOf(file).find("ShowCameraCardImport false"), std::string::npos);
    std::filesystem::remove_all(file.parent_path().parent_path());
}

// A file this user cannot read is not theirs to replace: neither read nor written.
// Root reads every file, so as root the check runs in a child as nobody.
TEST(Preferences, FileThatCannotBeReadIsNeverReplaced) {
    auto file = freshFile("unreadable");
    std::filesystem::create_directories(file.parent_path());
    // Both folders are opened to everyone, so only the file's own mode of 0 stands in the way of
    // reading.
    std::filesystem::permissions(file.parent_path().parent_path(), std::filesystem::perms::all);
    std::filesystem::permissions(file.parent_path(), std::filesystem::perms::all);
    const std::string original = "[Preferences]\nShowCameraCardImport=false\n";
    std::ofstream(file) << original;
    ::chmod(file.c_str(), 0);

    // Passes only when the read finds nothing and the write reports failure.
    auto check = [&file] {
        Preferences prefs(file);
        bool read = prefs.string("ShowCameraCardImport").has_value();
        bool wrote = prefs.setString("WorkbenchAppearancePreference", "light");
        return !read && !wrote;
    };
    // Root is not stopped by a mode of 0, so as root the check runs in a forked child that has
    // changed its ids.
    if (::geteuid() != 0) {
        EXPECT_TRUE(check());
    } else {
        pid_t child = ::fork();
        ASSERT_NE(child, -1);
        if (child == 0) {
            const uid_t nobody = 65534;
            // The group is changed before the user, because after setuid the process could no
            // longer change its group. _exit leaves the child without running the test framework's
            // teardown.
            if (::setgid(nobody) != 0 || ::setuid(nobody) != 0) {
                ::_exit(2);
            }
            ::_exit(check() ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        // Exit status 0 means the check passed, 1 that it failed, 2 that the ids could not be
        // changed.
        EXPECT_EQ(WEXITSTATUS(status), 0) << "2: could not become nobody";
    }
    // Whichever branch ran, the file must still hold exactly the bytes written before.
    EXPECT_EQ(contentsOf(file), original);
    std::filesystem::remove_all(file.parent_path().parent_path());
}

} // namespace
} // namespace modaro
