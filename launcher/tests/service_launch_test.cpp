/*
 * Covers how the launcher starts its bundled service: choosing the folder that holds `app.py`,
 * building the interpreter command with its arguments and environment, and opening the service
 * log. Each test builds its files inside a `TempFolder` that is removed when the test ends.
 * `openServiceLog` returns either a descriptor or an error text in a variant, and the tests check
 * which one they got before using it.
 */
#include "launcher/app/service_launch.hpp"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace modaro::launcher {
namespace {

namespace fs = std::filesystem;

class TempFolder {
public:
    // `mkdtemp` rewrites the `XXXXXX` in place, so the pattern must be a writable array, not a
    // literal pointer.
    TempFolder() {
        char pattern[] = "/tmp/modaro-launch-XXXXXX";
        path_ = ::mkdtemp(pattern);
    }
    // Removes the whole tree, including anything a test created inside it.
    ~TempFolder() { fs::remove_all(path_); }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

std::string readAll(const fs::path& file) {
    std::ifstream in(file);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Only an existing `resources/ModaroWorkbench/app.py` selects the bundled service. Without it, or
// with no resources folder at all, the folder holding the bundle is used.
TEST(AppFolder, UsesTheBundledServiceOnlyWhenItHasAppPy) {
    TempFolder temp;
    fs::path bundle = temp.path() / "Modaro";
    fs::path resources = bundle / "resources";
    fs::create_directories(resources / "ModaroWorkbench");
    EXPECT_EQ(appFolder(resources, bundle), temp.path()) << "no app.py: the bundle's folder";
    // Writing an empty string is enough to create the file.
    std::ofstream(resources / "ModaroWorkbench" / "app.py") << "";
    EXPECT_EQ(appFolder(resources, bundle), resources / "ModaroWorkbench");
    EXPECT_EQ(appFolder(std::nullopt, bundle), temp.path()) << "no resources folder at all";
}

TEST(ServiceCommand, RunsTheBundledInterpreterWithTheFixedArgumentsAndEnvironment) {
    TempFolder temp;
    fs::path bundle = temp.path() / "Modaro";
    fs::path service = bundle / "resources" / "ModaroWorkbench";
    fs::create_directories(service);
    std::ofstream(service / "app.py") << "";
    LaunchContext context;
    context.resourcesFolder = bundle / "resources";
    context.bundleFolder = bundle;
    context.dataHome = "/home/ann/.local/share";
    // The stale release version and the `"0"` byte-code setting are both expected to be
    // overridden, while `PATH` is passed through unchanged.
    context.environment = {{"PATH", "/usr/bin"},
                           {"MODARO_RELEASE_VERSION", "0.0.1-stale"},
                           {"PYTHONDONTWRITEBYTECODE", "0"}};
    context.releaseVersion = "2.4.0";
    context.buildVersion = "17";

    ServiceCommand command = serviceCommand(context);
    // The interpreter comes from the service's own runtime folder. `-B` skips writing byte code
    // and `-u` leaves output unbuffered. The port matches the workbench address used by the
    // navigation policy tests.
    EXPECT_EQ(command.executable, service / "runtime" / "x86_64" / "bin" / "python3");
    EXPECT_EQ(command.arguments, (std::vector<std::string>{
                                     "-B", "-u", (service / "app.py").string(), "--port", "9786"}));
    EXPECT_EQ(command.workingFolder, service);
    // The configuration folder is `dataHome` followed by fixed subfolders, and the build number is
    // added as its own variable.
    EXPECT_EQ(command.environment,
              (Environment{{"PATH", "/usr/bin"},
                           {"MODARO_RELEASE_VERSION", "2.4.0"},
                           {"MODARO_RELEASE_BUILD", "17"},
                           {"MODARO_CONFIG_DIR", "/home/ann/.local/share/Nimbra/Modaro"},
                           {"PYTHONDONTWRITEBYTECODE", "1"}}));
}

TEST(ServiceLog, CreatesTheLogsFolderAndAppendsAfterEarlierContent) {
    TempFolder temp;
    // `serviceLogsFolder` only builds the path `<state>/Modaro/Logs`; the folder is created here
    // by the test.
    fs::path logs = serviceLogsFolder(temp.path() / "state");
    EXPECT_EQ(logs, temp.path() / "state" / "Modaro" / "Logs");
    fs::create_directories(logs);
    std::ofstream(logs / "Modaro.log") << "earlier run\n";

    auto opened = openServiceLog(logs);
    // gtest evaluates the streamed message only on failure, so `std::get<std::string>` is reached
    // only when the variant does hold the error text.
    ASSERT_TRUE(std::holds_alternative<UniqueFd>(opened)) << std::get<std::string>(opened);
    UniqueFd fd = std::move(std::get<UniqueFd>(opened));
    ASSERT_EQ(::write(fd.get(), "new run\n", 8), 8);
    EXPECT_EQ(readAll(logs / "Modaro.log"), "earlier run\nnew run\n");
}

// `openServiceLog` creates the logs folder itself here. The two descriptors on the same file stand
// for a service from an earlier start and one from a new start.
TEST(ServiceLog, ANewStartNeverOverwritesAServiceStillWritingFromAnEarlierStart) {
    TempFolder temp;
    fs::path logs = serviceLogsFolder(temp.path());
    auto first = openServiceLog(logs);
    auto second = openServiceLog(logs);
    ASSERT_TRUE(std::holds_alternative<UniqueFd>(first));
    ASSERT_TRUE(std::holds_alternative<UniqueFd>(second));
    int older = std::get<UniqueFd>(first).get();
    int newer = std::get<UniqueFd>(second).get();
    // Both positions were "the end" when opened; only append mode keeps both lines.
    ASSERT_EQ(::write(older, "old service line\n", 17), 17);
    ASSERT_EQ(::write(newer, "new service line\n", 17), 17);
    ASSERT_EQ(::write(older, "old again\n", 10), 10);
    EXPECT_EQ(readAll(logs / "Modaro.log"), "old service line\nnew service line\nold again\n");
}

TEST(ServiceLog, ReportsAFolderThatCannotBeCreated) {
    TempFolder temp;
    // A regular file where the `Modaro` folder belongs makes creating the logs folder fail.
    std::ofstream(temp.path() / "Modaro") << "a file where the folder should be";
    auto opened = openServiceLog(temp.path() / "Modaro" / "Logs");
    ASSERT_TRUE(std::holds_alternative<std::string>(opened));
    EXPECT_NE(std::get<std::string>(opened).find("logs folder"), std::string::npos);
}

} // namespace
} // namespace modaro::launcher
