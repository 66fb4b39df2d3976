// Camera cards: which volumes are cards, the queue kept in step with mounts and the
// preference, and the offer for one card at a time over a scripted page and sheets.
#include "appearance_fakes.hpp"
#include "card_fakes.hpp"
#include "launcher/bridge/message_router.hpp"
#include "launcher/bridge/workbench_bridge.hpp"
#include "launcher/cards/camera_cards.hpp"
#include "launcher/cards/photo_types.hpp"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <unistd.h>

namespace modaro::launcher {
namespace {

using nlohmann::json;
using namespace modaro::launcher::testing;
namespace fs = std::filesystem;

class MemoryPreferences : public PreferenceStore {
public:
    std::map<std::string, std::string> values;
    std::optional<std::string> string(const std::string& key) const override {
        auto found = values.find(key);
        return found == values.end() ? std::nullopt : std::optional(found->second);
    }
    bool setString(const std::string& key, const std::string& value) override {
        values[key] = value;
        return true;
    }
};

// Volume roots as real folders, removed again at the end.
class Volumes : public ::testing::Test {
protected:
    fs::path base = fs::temp_directory_path() / ("modaro-cards-" + std::to_string(::getpid()));
    FakeVolumes volumes;
    MemoryPreferences preferences;

    enum class Dcim { folder, file, missing, deeperOnly };
    std::string volume(const std::string& name, Dcim dcim = Dcim::folder) {
        fs::path root = base / name;
        fs::create_directories(root);
        switch (dcim) {
        case Dcim::folder:
            fs::create_directories(root / "DCIM" / "100CANON");
            break;
        case Dcim::file:
            std::ofstream(root / "DCIM") << "not a folder";
            break;
        case Dcim::deeperOnly:
            fs::create_directories(root / "backup" / "DCIM");
            break;
        case Dcim::missing:
            break;
        }
        return root.string();
    }
    FakeVolumes::Volume card(const std::string& name, Dcim dcim = Dcim::folder) {
        return {volume(name, dcim), {true, true, false}};
    }
    void TearDown() override { fs::remove_all(base); }
};

TEST(VolumeRoots, NormalisedToAbsolutePathsWithoutTrailingSlash) {
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"/media/CARD", "/media/CARD"},
        {"/media/CARD/", "/media/CARD"},
        {"//media//CARD//", "/media/CARD"},
        {"/media/./CARD/.", "/media/CARD"},
        {"/media/x/../CARD", "/media/CARD"},
        {"/", "/"},
        {"/..", "/"},
        {"media/CARD", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [path, expected] : cases) {
        EXPECT_EQ(normalizedVolumeRoot(path), expected) << path;
    }
}

TEST_F(Volumes, TheCardTestInItsOrder) {
    struct Case {
        const char* name;
        VolumeFlags flags;
        Dcim dcim;
        bool readable;
        CardVerdict expected;
    };
    const VolumeFlags removable{true, true, false}, ejectable{true, false, true},
        fixed{true, false, false}, remote{false, true, true};
    const Case cases[] = {
        {"removable", removable, Dcim::folder, true, CardVerdict::queued},
        {"ejectable", ejectable, Dcim::folder, true, CardVerdict::queued},
        {"both", {true, true, true}, Dcim::folder, true, CardVerdict::queued},
        {"fixed", fixed, Dcim::folder, true, CardVerdict::fixed},
        {"network", remote, Dcim::folder, true, CardVerdict::notLocal},
        {"unreadable", removable, Dcim::folder, false, CardVerdict::unreadable},
        {"dcim-file", removable, Dcim::file, true, CardVerdict::noDcimFolder},
        {"no-dcim", removable, Dcim::missing, true, CardVerdict::noDcimFolder},
        {"deeper-dcim", removable, Dcim::deeperOnly, true, CardVerdict::noDcimFolder},
        // The earlier check decides when several fail.
        {"network-no-dcim", remote, Dcim::missing, true, CardVerdict::notLocal},
        {"fixed-no-dcim", fixed, Dcim::missing, true, CardVerdict::noDcimFolder},
    };
    for (const auto& c : cases) {
        volumes.volumes.push_back({volume(c.name, c.dcim), c.flags, false, c.readable});
    }
    CameraCardQueue queue(volumes, preferences);
    std::vector<std::string> expectedQueue;
    for (const auto& c : cases) {
        std::string root = (base / c.name).string();
        EXPECT_EQ(queue.queueCameraCard(root), c.expected) << c.name;
        if (c.expected == CardVerdict::queued) {
            expectedQueue.push_back(root);
        }
    }
    EXPECT_EQ(queue.pending(), expectedQueue);
    // Already queued, also when written with a trailing slash.
    EXPECT_EQ(queue.queueCameraCard((base / "removable").string() + "/"),
              CardVerdict::alreadyQueued);
    // A root that names no mounted volume has no readable properties.
    EXPECT_EQ(queue.queueCameraCard((base / "nowhere").string()), CardVerdict::unreadable);
    EXPECT_EQ(queue.pending(), expectedQueue);

    preferences.values["ShowCameraCardImport"] = "false";
    CameraCardQueue off(volumes, preferences);
    EXPECT_EQ(off.queueCameraCard((base / "removable").string()), CardVerdict::featureOff);
    EXPECT_TRUE(off.pending().empty());
}

TEST_F(Volumes, PreferenceAbsentOrNotBooleanReadsOn) {
    CameraCardQueue queue(volumes, preferences);
    EXPECT_TRUE(queue.enabled());
    for (const char* stored : {"yes", "", "FALSE", "true"}) {
        preferences.values["ShowCameraCardImport"] = stored;
        EXPECT_TRUE(queue.enabled()) << stored;
    }
    preferences.values["ShowCameraCardImport"] = "false";
    EXPECT_FALSE(queue.enabled());
}

// The whole feature with a scripted page and sheets.
class Cards : public Volumes {
protected:
    ScriptedPage page;
    ScriptedDialogs dialogs;
    bool english = false;
    CameraCards cards{volumes, preferences, page, dialogs, localizerFor(english)};

    const CardOffer& offer() const { return cards.offer(); }
    const std::vector<std::string>& pending() const { return cards.queue().pending(); }
    // Mounts a card and lets the page answer ready.
    void offerCard(const FakeVolumes::Volume& card) {
        volumes.mount(card);
        page.answerEvaluation(true);
    }
};

TEST(ChooserReturn, TakesTheWholeSelectionOnlyForSeveralItemsOutsideATextField) {
    struct Case {
        std::size_t selected;
        bool typing;
        bool whole;
    };
    const Case cases[] = {
        {0, false, false}, {1, false, false}, {2, false, true}, {4, false, true}, {3, true, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(returnTakesWholeSelection(c.selected, c.typing), c.whole)
            << c.selected << (c.typing ? " typing" : "");
    }
}

TEST_F(Cards, StartupQueuesVisibleCardsInOrderAndShowsNothing) {
    auto a = card("A"), b = card("B"), hidden = card("hidden"), fixed = card("internal");
    hidden.hidden = true;
    fixed.flags = {true, false, false};
    volumes.volumes = {a, hidden, fixed, b};
    cards.start();
    EXPECT_EQ(pending(), (std::vector<std::string>{a.root, b.root}));
    EXPECT_TRUE(page.evaluated.empty());
    EXPECT_FALSE(offer().cardDialogOpen());
    // The page's readiness starts the first offer.
    cards.showNextCameraCard();
    EXPECT_EQ(page.evaluated, std::vector<std::string>{"window.modaroCanImportCard?.() === true"});
}

TEST_F(Cards, MountsAndUnmountsKeepTheQueueInStep) {
    cards.start();
    dialogs.otherSheet = true; // no offer starts, so the queue is seen as it is
    auto a = card("A"), b = card("B"), c = card("C");
    volumes.mount(a);
    volumes.mount(b);
    volumes.mount(a); // the same volume reported twice
    volumes.mount(card("stick", Dcim::missing));
    volumes.mount(c);
    EXPECT_EQ(pending(), (std::vector<std::string>{a.root, b.root, c.root}));
    volumes.unmount((base / "elsewhere").string());
    EXPECT_EQ(pending().size(), 3u);
    volumes.unmount(b.root + "/");
    EXPECT_EQ(pending(), (std::vector<std::string>{a.root, c.root}));
    EXPECT_TRUE(page.evaluated.empty());
}

TEST_F(Cards, ThePreferenceEmptiesAndRefillsTheQueue) {
    auto a = card("A"), b = card("B");
    volumes.volumes = {a};
    cards.start();
    dialogs.otherSheet = true;
    cards.setEnabled(false);
    EXPECT_EQ(preferences.values["ShowCameraCardImport"], "false");
    EXPECT_TRUE(pending().empty());
    volumes.mount(b); // while off: nothing queued, no offer
    EXPECT_TRUE(pending().empty());
    dialogs.otherSheet = false;
    cards.showNextCameraCard();
    EXPECT_TRUE(page.evaluated.empty());
    cards.setEnabled(true);
    EXPECT_EQ(preferences.values["ShowCameraCardImport"], "true");
    EXPECT_EQ(pending(), (std::vector<std::string>{a.root, b.root}));
    EXPECT_EQ(page.evaluated.size(), 1u); // and the first offer starts
}

TEST_F(Cards, AnOfferFromReadinessToHandOver) {
    auto a = card("A"), b = card("B");
    volumes.volumes = {a, b};
    cards.start();
    cards.showNextCameraCard();
    EXPECT_EQ(offer().stage(), CardOffer::Stage::asking);
    EXPECT_TRUE(offer().cardDialogOpen());
    EXPECT_EQ(pending().front(), a.root); // still queued while the page is asked
    page.answerEvaluation(true);

    ASSERT_EQ(dialogs.choosers.size(), 1u);
    const auto& chooser = dialogs.choosers[0];
    EXPECT_EQ(chooser.title, "从存储卡导入照片");
    EXPECT_EQ(chooser.startFolder, a.root + "/DCIM");
    EXPECT_EQ(chooser.select, FileChooserRequest::Select::files);
    EXPECT_TRUE(chooser.multiple);
    EXPECT_EQ(chooser.contentTypes, std::vector<std::string>{"image/*"});
    EXPECT_EQ(chooser.suffixes, cameraRawExtensions());
    EXPECT_EQ((std::vector<std::string>{chooser.acceptLabel, chooser.cancelLabel}),
              (std::vector<std::string>{"打开", "取消"}));
    EXPECT_EQ(pending(), std::vector<std::string>{b.root}); // out of the queue now

    std::vector<std::string> chosen = {a.root + "/DCIM/100CANON/IMG_1.CR3",
                                       a.root + "/DCIM/100CANON/\"quoted\" 照片.jpg",
                                       a.root + "/DCIM/100CANON/IMG_3.HEIC"};
    dialogs.closeChooser(chosen);
    ASSERT_EQ(dialogs.questions.size(), 1u);
    EXPECT_EQ(dialogs.questions[0].message, "选择导入类别");
    EXPECT_EQ(dialogs.questions[0].informative, "已选 3 个文件。");
    EXPECT_EQ(dialogs.questions[0].buttons,
              (std::vector<std::string>{"导入服装", "导入妆发", "服装和妆发混合导入", "取消"}));

    dialogs.answerQuestion(1002);
    EXPECT_EQ(offer().stage(), CardOffer::Stage::importing);
    ASSERT_EQ(page.calls.size(), 1u);
    const auto& call = page.calls[0];
    const std::string body =
        "await window.modaroImportLocalSelection(paths, category, false); return true";
    EXPECT_EQ(call.body.substr(call.body.size() - body.size()), body);
    std::map<std::string, json> arguments;
    for (const auto& [name, text] : call.arguments) {
        arguments[name] = json::parse(text);
    }
    EXPECT_EQ(arguments, (std::map<std::string, json>{{"paths", chosen}, {"category", "mixed"}}));
    EXPECT_TRUE(offer().cardDialogOpen());

    page.finishCall({true, json("anything"), ""});
    // The next card follows at once.
    EXPECT_EQ(page.evaluated.size(), 2u);
    EXPECT_EQ(offer().stage(), CardOffer::Stage::asking);
}

TEST_F(Cards, EachCategoryButtonAndEveryOtherAnswer) {
    const std::pair<int, std::optional<std::string>> cases[] = {
        {1000, "look"},     {1001, "makeup"},    {1002, "mixed"},     {1003, std::nullopt},
        {-4, std::nullopt}, {999, std::nullopt}, {1004, std::nullopt}};
    for (const auto& [response, category] : cases) {
        EXPECT_EQ(categoryForResponse(response), category) << response;
    }
}

TEST_F(Cards, ANotReadyPageLeavesTheCardQueued) {
    auto a = card("A");
    volumes.volumes = {a};
    cards.start();
    // No value stands for an evaluation error or a missing hook.
    for (const std::optional<json>& answer :
         {std::optional<json>(), std::optional<json>(false), std::optional<json>("true"),
          std::optional<json>(1), std::optional<json>(nullptr)}) {
        cards.showNextCameraCard();
        page.answerEvaluation(answer);
        EXPECT_FALSE(offer().cardDialogOpen()) << (answer ? answer->dump() : "none");
        EXPECT_TRUE(dialogs.choosers.empty());
        EXPECT_EQ(pending(), std::vector<std::string>{a.root});
    }
    EXPECT_EQ(page.evaluated.size(), 5u);
}

TEST_F(Cards, WhileTheQuestionRunsCallsAreIgnoredAndChangesAreNoticed) {
    auto a = card("A"), b = card("B");
    volumes.volumes = {a, b};
    cards.start();
    cards.showNextCameraCard();
    cards.showNextCameraCard(); // one offer at a time
    EXPECT_EQ(page.evaluated.size(), 1u);
    volumes.unmount(a.root);
    page.answerEvaluation(true);
    EXPECT_TRUE(dialogs.choosers.empty());
    EXPECT_FALSE(offer().cardDialogOpen());
    // The second card waits for the next trigger.
    EXPECT_EQ(page.evaluated.size(), 1u);
    EXPECT_EQ(pending(), std::vector<std::string>{b.root});

    cards.showNextCameraCard();
    cards.setEnabled(false);
    page.answerEvaluation(true);
    EXPECT_TRUE(dialogs.choosers.empty());
    EXPECT_FALSE(offer().cardDialogOpen());
}

TEST_F(Cards, CancellingDropsTheCardAndGoesOnToTheNext) {
    auto a = card("A"), b = card("B"), c = card("C");
    volumes.volumes = {a, b, c};
    cards.start();
    cards.showNextCameraCard();
    page.answerEvaluation(true);
    dialogs.closeChooser(std::nullopt); // chooser cancelled
    EXPECT_EQ(page.evaluated.size(), 2u);
    page.answerEvaluation(true);
    EXPECT_EQ(dialogs.choosers.back().startFolder, b.root + "/DCIM");
    dialogs.closeChooser(std::vector<std::string>{b.root + "/DCIM/a.jpg"});
    dialogs.answerQuestion(1003); // category question cancelled
    EXPECT_TRUE(page.calls.empty());
    EXPECT_EQ(page.evaluated.size(), 3u);
    page.answerEvaluation(true);
    EXPECT_EQ(dialogs.choosers.back().startFolder, c.root + "/DCIM");
    dialogs.closeChooser(std::nullopt);
    EXPECT_TRUE(pending().empty());
    // A dismissed card comes back when it is mounted again.
    volumes.unmount(a.root);
    volumes.mount(a);
    EXPECT_EQ(page.evaluated.size(), 4u);
    page.answerEvaluation(true);
    EXPECT_EQ(dialogs.choosers.back().startFolder, a.root + "/DCIM");
}

TEST_F(Cards, AFailedHandOverIsReportedAndTheAlertHoldsTheNextOffer) {
    auto a = card("A"), b = card("B");
    volumes.volumes = {a, b};
    cards.start();
    english = true;
    cards.showNextCameraCard();
    page.answerEvaluation(true);
    dialogs.closeChooser(std::vector<std::string>(5, a.root + "/DCIM/x.jpg"));
    EXPECT_EQ(dialogs.questions[0].informative, "Selected files: 5.");
    EXPECT_EQ(dialogs.questions[0].buttons,
              (std::vector<std::string>{"Import Clothing", "Import Hair & Makeup",
                                        "Import Mixed Photos", "Cancel"}));
    dialogs.answerQuestion(1000);
    page.finishCall({false, std::nullopt, "TypeError: import refused"});
    ASSERT_EQ(dialogs.alerts.size(), 1u);
    EXPECT_EQ(dialogs.alerts[0], (std::pair<std::string, std::string>{
                                     "Card Import Failed", "TypeError: import refused"}));
    EXPECT_EQ(offer().stage(), CardOffer::Stage::reporting);
    EXPECT_FALSE(offer().cardDialogOpen());
    cards.showNextCameraCard(); // the attached alert keeps it waiting
    EXPECT_EQ(page.evaluated.size(), 1u);
    dialogs.dismissAlert();
    EXPECT_EQ(page.evaluated.size(), 2u);
}

TEST_F(Cards, NoOfferWhileAnotherSheetIsOpenOrWithoutWindowOrPage) {
    auto a = card("A");
    volumes.volumes = {a};
    cards.start();
    dialogs.otherSheet = true;
    cards.showNextCameraCard();
    dialogs.otherSheet = false;
    dialogs.mainWindow = false;
    cards.showNextCameraCard();
    dialogs.mainWindow = true;
    page.present = false;
    cards.showNextCameraCard();
    EXPECT_TRUE(page.evaluated.empty());
    EXPECT_FALSE(offer().cardDialogOpen());
    page.present = true;
    cards.showNextCameraCard();
    // A sheet that opened while the page was asked also stops the offer.
    dialogs.otherSheet = true;
    page.answerEvaluation(true);
    EXPECT_TRUE(dialogs.choosers.empty());
    EXPECT_EQ(pending(), std::vector<std::string>{a.root});
}

TEST_F(Cards, EachWindowTakesTheLanguageOfTheMomentItOpens) {
    auto a = card("A");
    volumes.volumes = {a};
    cards.start();
    cards.showNextCameraCard();
    page.answerEvaluation(true);
    EXPECT_EQ(dialogs.choosers[0].title, "从存储卡导入照片");
    english = true;
    dialogs.closeChooser(std::vector<std::string>{a.root + "/DCIM/a.jpg"});
    EXPECT_EQ(dialogs.questions[0].message, "Choose Import Category");
    EXPECT_EQ(dialogs.questions[0].informative, "Selected files: 1.");
}

TEST_F(Cards, APathThatIsNotUtf8IsReportedNotHandedOver) {
    auto a = card("A");
    volumes.volumes = {a};
    cards.start();
    cards.showNextCameraCard();
    page.answerEvaluation(true);
    dialogs.closeChooser(std::vector<std::string>{a.root + "/DCIM/\xff\xfe.jpg"});
    dialogs.answerQuestion(1000);
    EXPECT_TRUE(page.calls.empty());
    ASSERT_EQ(dialogs.alerts.size(), 1u);
    EXPECT_EQ(dialogs.alerts[0].first, "存储卡导入失败");
    EXPECT_FALSE(offer().cardDialogOpen());
}

// The page's card preference message reaches the cards through the bridge.
class NoShell : public AppearanceShell {
public:
    void rebuildMenus() override {}
    void retitleMainWindow(const std::string&) override {}
    void recolourNativeWindows(bool) override {}
    void runInWorkbenchPage(const std::string&) override {}
};
TEST_F(Cards, TheCardPreferenceMessageTurnsTheFeatureOffAndOn) {
    NoShell shell;
    LightSystem system;
    Appearance appearance(preferences, shell, system, Theme::dark, false, "1.0");
    ImportPickers pickers(dialogs, page, localizerFor(english), [] {});
    ProjectFolderChooser folders(dialogs, localizerFor(english), [] {});
    struct NoSharing : ShareRequests {
        void showProjectSharing(const json&) override { ADD_FAILURE() << "no share request"; }
    } sharing;
    WorkbenchBridge bridge(appearance, cards, pickers, folders, sharing);
    MessageRouter router(bridge, "http://127.0.0.1:9786/");
    SenderFacts sender{true, true, true, "http://127.0.0.1:9786/", "http://127.0.0.1:9786"};
    std::vector<std::string> replies;
    auto reply = [&] {
        return Reply([&](std::optional<json> value, std::optional<std::string> error) {
            replies.push_back(value ? value->dump() : "error " + *error);
        });
    };
    auto a = card("A");
    volumes.volumes = {a};
    cards.start();
    router.receiveWithReply("modaroCameraCardPreference", false, sender, reply());
    EXPECT_TRUE(pending().empty());
    router.receiveWithReply("modaroCameraCardPreference", nullptr, sender, reply());
    router.receive("modaroCardReady", json::object(), sender);
    EXPECT_TRUE(page.evaluated.empty());
    router.receiveWithReply("modaroCameraCardPreference", true, sender, reply());
    EXPECT_EQ(pending(), std::vector<std::string>{a.root});
    EXPECT_EQ(page.evaluated.size(), 1u);
    router.receiveWithReply("modaroCameraCardPreference", "false", sender, reply());
    EXPECT_EQ(replies,
              (std::vector<std::string>{"false", "false", "true", "error 存储卡导入设置无效。"}));
    EXPECT_TRUE(cards.enabled());
}

} // namespace
} // namespace modaro::launcher
