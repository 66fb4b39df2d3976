// The page's import pickers and project folder chooser over scripted sheets: which
// requests are served, what the chooser is asked for, what the page gets back, and
// that every folder request is answered exactly once.
#include "card_fakes.hpp"
#include "launcher/bridge/import_pickers.hpp"
#include "launcher/bridge/project_folder_chooser.hpp"
#include "launcher/cards/photo_types.hpp"

#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <unistd.h>

namespace modaro::launcher {
namespace {

using nlohmann::json;
using namespace modaro::launcher::testing;

// Parses each argument's text back into JSON by name, so the tests compare values rather than
// encoded text and argument order does not matter. json::parse throws if any argument is not valid
// JSON.
std::map<std::string, json> argumentsOf(const AsyncCall& call) {
    std::map<std::string, json> arguments;
    for (const auto& [name, text] : call.arguments) {
        arguments[name] = json::parse(text);
    }
    return arguments;
}

// The text has exactly one newline, and its first line holds the eight ordinary types. The full
// list has 32 entries, and from index 8 on it is exactly the camera-raw list of 24 (32 - 8),
// starting with "arw".
TEST(PhotoTypes, ThirtyTwoExtensionsEightOrdinaryThenCameraRaw) {
    const std::string& text = photoExtensionText();
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1);
    EXPECT_EQ(text.substr(0, text.find('\n')), "jpg jpeg png heic heif webp tif tiff");
    auto all = photoExtensions();
    ASSERT_EQ(all.size(), 32u);
    EXPECT_EQ(all[8], "arw");
    EXPECT_EQ(all.back(), "ari");
    auto raw = cameraRawExtensions();
    EXPECT_EQ(raw.size(), 24u);
    EXPECT_EQ(std::vector<std::string>(all.begin() + 8, all.end()), raw);
}

TEST(ImportRequests, OnlyTheAcceptedWordsPass) {
    const json valid = {{"category", "look"}, {"page", "intake"}, {"project", ""}};
    // Builds a body from a copy of valid with one key changed. If value is the discarded marker,
    // the key is erased instead, so one table covers both wrong and missing values.
    auto with = [&](const char* key, json value) {
        json body = valid;
        if (value.is_discarded()) {
            body.erase(key);
        } else {
            body[key] = value;
        }
        return body;
    };
    // A discarded value is only a marker meaning "remove this key"; it never reaches
    // importRequestFrom as a value.
    const json missing = json::value_t::discarded;
    struct Case {
        json body;
        bool accepted;
    };
    // In this table, category passes for "look", "makeup" and "mixed" but not for a capitalised,
    // unknown, missing or numeric value. Page passes for "intake" and "print". Project must be
    // present as a string, with any content, including empty or quoted text. Unknown keys are
    // ignored, and a body that is not an object is refused.
    const Case cases[] = {
        {valid, true},
        {with("category", "makeup"), true},
        {with("category", "mixed"), true},
        {with("page", "print"), true},
        {with("project", "p-1 \"x\""), true},
        {with("extra", "ignored"), true},
        {with("category", "Look"), false},
        {with("category", "clothing"), false},
        {with("category", missing), false},
        {with("category", 1), false},
        {with("page", "project"), false},
        {with("page", "Intake"), false},
        {with("page", missing), false},
        {with("project", missing), false},
        {with("project", nullptr), false},
        {json::array(), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(importRequestFrom(c.body).has_value(), c.accepted) << c.body.dump();
    }
    // skip_automatic counts as true only for the exact string "1"; "0", "true", "yes" and a
    // missing key all give false. None of them makes the request invalid, which the dereference
    // below relies on.
    const std::pair<json, bool> skips[] = {
        {"1", true}, {"0", false}, {"true", false}, {"yes", false}, {missing, false}};
    for (const auto& [value, skip] : skips) {
        EXPECT_EQ(importRequestFrom(with("skip_automatic", value))->skipAutomatic, skip)
            << value.dump();
    }
}

// Wires ImportPickers to a scripted page and dialogs, with a localizer bound to the english flag
// and a resume callback that only counts.
class Pickers : public ::testing::Test {
protected:
    ScriptedPage page;
    ScriptedDialogs dialogs;
    // The localizer reads this when a chooser opens, so changing it mid-test switches the language
    // of later titles.
    bool english = false;
    // In these tests, only a cancelled chooser raises this count.
    int resumed = 0;
    ImportPickers pickers{dialogs, page, localizerFor(english), [this] {
                              ++resumed;
                          }};
    // A valid request whose skip_automatic "1" should reach the page as skipAutomatic true.
    const json request = {
        {"category", "mixed"}, {"page", "print"}, {"project", "p7"}, {"skip_automatic", "1"}};
};

// With false as the second argument, one call opens one chooser for multiple files and folders,
// filtered by the photo extensions and with no content types.
TEST_F(Pickers, PhotosAndFoldersVariantsAndTheHandOver) {
    pickers.pickImportItems(request, false);
    ASSERT_EQ(dialogs.choosers.size(), 1u);
    EXPECT_EQ(dialogs.choosers[0].title, "选择照片和文件夹");
    EXPECT_EQ(dialogs.choosers[0].select, FileChooserRequest::Select::filesAndFolders);
    EXPECT_TRUE(dialogs.choosers[0].multiple);
    EXPECT_EQ(dialogs.choosers[0].suffixes, photoExtensions());
    EXPECT_TRUE(dialogs.choosers[0].contentTypes.empty());
    std::vector<std::string> chosen = {"/photos/a folder", "/photos/b", "/photos/c.cr3"};
    // Confirming the chooser drives exactly one page call, and the chosen paths are forwarded in
    // order.
    dialogs.closeChooser(chosen);
    ASSERT_EQ(page.calls.size(), 1u);
    const std::string body = "await window.modaroImportLocalSelection(paths, category, folders, "
                             "page, project, skipAutomatic); return true";
    const auto& call = page.calls[0];
    // Only the end of the script is pinned: it must await the page's import function with the six
    // named arguments and return true.
    EXPECT_EQ(call.body.substr(call.body.size() - body.size()), body);
    // folders is false even though a chosen path looks like a folder. The request fields arrive
    // under the page's names, and skip_automatic is turned from "1" into a boolean.
    EXPECT_EQ(argumentsOf(call), (std::map<std::string, json>{{"paths", chosen},
                                                              {"category", "mixed"},
                                                              {"folders", false},
                                                              {"page", "print"},
                                                              {"project", "p7"},
                                                              {"skipAutomatic", true}}));
    // Resume stays at zero after a confirmed chooser.
    EXPECT_EQ(resumed, 0); // a confirmed picker does not resume the card offers

    // Takes effect when the next chooser opens.
    english = true;
    json noSkip = request;
    noSkip.erase("skip_automatic");
    // With the skip key removed and true as the second argument, the chooser has an English title
    // and no suffix filter, and the hand-over carries skipAutomatic false.
    pickers.pickImportItems(noSkip, true);
    EXPECT_EQ(dialogs.choosers[1].title, "Choose Photos and Folders");
    EXPECT_TRUE(dialogs.choosers[1].suffixes.empty());
    dialogs.closeChooser(std::vector<std::string>{"/x"});
    EXPECT_EQ(argumentsOf(page.calls[1])["folders"], false);
    EXPECT_EQ(argumentsOf(page.calls[1])["skipAutomatic"], false);
}

// Closing with no selection sends nothing to the page and calls the resume callback exactly once.
TEST_F(Pickers, CancelResumesTheCardOffers) {
    pickers.pickImportItems(request, true);
    dialogs.closeChooser(std::nullopt);
    EXPECT_TRUE(page.calls.empty());
    EXPECT_EQ(resumed, 1);
}

// Three refused requests in turn: no main window, another sheet already up, and an invalid
// category. None opens a chooser and none resumes.
TEST_F(Pickers, NothingOpensWithoutWindowWithASheetOrForABadRequest) {
    dialogs.mainWindow = false;
    pickers.pickImportItems(request, false);
    dialogs.mainWindow = true;
    dialogs.otherSheet = true;
    pickers.pickImportItems(request, false);
    dialogs.otherSheet = false;
    pickers.pickImportItems({{"category", "Look"}, {"page", "intake"}, {"project", ""}}, false);
    EXPECT_TRUE(dialogs.choosers.empty());
    EXPECT_EQ(resumed, 0);
}

// Fixture for ProjectFolderChooser with a temporary folder named by process id, created in SetUp
// and removed in TearDown.
class FolderChooser : public ::testing::Test {
protected:
    ScriptedDialogs dialogs;
    bool english = false;
    int resumed = 0;
    ProjectFolderChooser chooser{dialogs, localizerFor(english), [this] {
                                     ++resumed;
                                 }};
    // Each reply is recorded, in arrival order, as the dumped JSON value or as "error " followed
    // by the message.
    std::vector<std::string> answers;
    std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("modaro-folder-" + std::to_string(::getpid()));

    // Gives each request its own reply; the callback expects exactly one of value or error to be
    // set.
    Reply reply() {
        return Reply([this](std::optional<json> value, std::optional<std::string> error) {
            answers.push_back(value ? value->dump() : "error " + *error);
        });
    }
    void SetUp() override { std::filesystem::create_directories(folder); }
    void TearDown() override { std::filesystem::remove_all(folder); }
};

// Each purpose has its own title in both languages, and only save-project carries a message. Every
// request is for a single folder without folder creation. Each cancel answers path null and
// resumes once, giving six of each.
TEST_F(FolderChooser, ThreePurposesWithTheirTexts) {
    struct Case {
        const char* purpose;
        bool english;
        const char* title;
        const char* message;
    };
    const Case cases[] = {
        {"save-project", false, "选择项目存放位置",
         "请选择一个现有文件夹。衣境会在其中自动创建项目文件夹。"},
        {"save-project", true, "Choose a Project Location",
         "Select an existing folder. Modaro will create the project folder inside it."},
        {"open-project", false, "选择要打开的衣境项目文件夹", ""},
        {"open-project", true, "Choose a Modaro Project Folder", ""},
        {"import", false, "选择照片所在的文件夹", ""},
        {"import", true, "Choose a Photo Folder", ""},
    };
    for (const auto& c : cases) {
        english = c.english;
        // english is set first because the localizer reads it when the chooser is built.
        chooser.chooseProjectFolder(c.purpose, std::nullopt, reply());
        const auto& request = dialogs.choosers.back();
        EXPECT_EQ(request.title, c.title);
        EXPECT_EQ(request.message, c.message);
        EXPECT_EQ(request.select, FileChooserRequest::Select::folders);
        EXPECT_FALSE(request.multiple);
        EXPECT_FALSE(request.createFolders);
        dialogs.closeChooser(std::nullopt);
    }
    EXPECT_EQ(dialogs.presented, 6);
    EXPECT_EQ(answers, std::vector<std::string>(6, R"({"path":null})"));
    EXPECT_EQ(resumed, 6);
}

// A start folder is passed on only for the existing directory. A missing path, a regular file, a
// relative path and an empty string all give none.
TEST_F(FolderChooser, InitialIsHonouredOnlyWhenItNamesAFolder) {
    std::filesystem::path file = folder / "file.txt";
    // An empty regular file stands for a path that exists but is not a folder.
    std::FILE* handle = std::fopen(file.c_str(), "w");
    std::fclose(handle);
    const std::pair<std::optional<std::string>, std::optional<std::string>> cases[] = {
        {folder.string(), folder.string()},
        {std::nullopt, std::nullopt},
        {(folder / "missing").string(), std::nullopt},
        {file.string(), std::nullopt},
        {"relative/path", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [initial, start] : cases) {
        chooser.chooseProjectFolder("save-project", initial, reply());
        EXPECT_EQ(dialogs.choosers.back().startFolder, start) << initial.value_or("(none)");
        // Every case is answered with the fixture folder, so the last answer carries its path.
        dialogs.closeChooser(std::vector<std::string>{folder.string()});
    }
    EXPECT_EQ(answers.back(), json({{"path", folder.string()}}).dump());
}

// Refusals are answered at once with an error and open no chooser. The sheet check comes before
// the purpose check: "export" with a sheet open reports the sheet, not the unknown purpose. The
// language is whatever english holds at the call.
TEST_F(FolderChooser, ErrorsInTheirOrderAndInTheLanguage) {
    english = true;
    chooser.chooseProjectFolder("export", std::nullopt, reply());
    dialogs.otherSheet = true;
    chooser.chooseProjectFolder("export", std::nullopt, reply());
    chooser.chooseProjectFolder("import", std::nullopt, reply());
    dialogs.otherSheet = false;
    dialogs.mainWindow = false;
    english = false;
    chooser.chooseProjectFolder("import", std::nullopt, reply());
    EXPECT_EQ(answers, (std::vector<std::string>{
                           "error Unknown folder selection.",
                           "error Close the current system dialog before choosing a folder.",
                           "error Close the current system dialog before choosing a folder.",
                           "error 请先关闭当前系统窗口，再选择文件夹。"}));
    EXPECT_TRUE(dialogs.choosers.empty());
    EXPECT_EQ(resumed, 0);
}

// Resume runs on every close of an opened chooser, whether it ends in a path, a cancel or an
// error, which makes three here. A refused request never resumes.
TEST_F(FolderChooser, EveryRequestIsAnsweredExactlyOnce) {
    chooser.chooseProjectFolder("open-project", std::nullopt, reply());
    // A second request while the first chooser is open is refused at once.
    chooser.chooseProjectFolder("open-project", std::nullopt, reply());
    EXPECT_EQ(answers, std::vector<std::string>{"error 请先关闭当前系统窗口，再选择文件夹。"});
    // The non-ASCII UTF-8 path comes back unchanged in the JSON.
    dialogs.closeChooser(std::vector<std::string>{"/projects/春季"});
    EXPECT_EQ(answers.back(), R"({"path":"/projects/春季"})");
    // The window closing with the chooser reports a cancel: path null, once.
    chooser.chooseProjectFolder("import", std::nullopt, reply());
    dialogs.closeChooser(std::nullopt);
    EXPECT_EQ(answers,
              (std::vector<std::string>{"error 请先关闭当前系统窗口，再选择文件夹。",
                                        R"({"path":"/projects/春季"})", R"({"path":null})"}));
    // A folder name that is not UTF-8 cannot travel as text: an error, not a crash.
    chooser.chooseProjectFolder("import", std::nullopt, reply());
    // The byte 0xFF never occurs in UTF-8, so this path fails the text check and becomes an error
    // reply.
    dialogs.closeChooser(std::vector<std::string>{"/projects/\xff"});
    EXPECT_EQ(answers.back(), "error 所选文件夹的路径不是有效的 UTF-8 文本。");
    EXPECT_EQ(resumed, 3);
}

} // namespace
} // namespace modaro::launcher
