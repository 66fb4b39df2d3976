// The page's messages: which sender passes, which bodies count, which entry point
// each reaches and what every message with reply answers, in both languages.
#include "launcher/bridge/message_router.hpp"
#include "launcher/bridge/relay_scripts.hpp"

#include <gtest/gtest.h>

namespace modaro::launcher {
namespace {

using nlohmann::json;

// Tests the bridge's inbound side: checkSender judges who posted a message, isStringDictionary and
// the router check bodies, and MessageRouter sends each named message to one BridgeEntryPoints
// method or answers its Reply. RecordingEntryPoints logs every entry-point call as a string and
// keeps the folder Reply. Answers turns every reply into a "value …" or "error …" line. The Router
// fixture wires both to a router bound to the workbench address, and each test compares those logs
// with an exact sequence, so arrival order matters. The last tests cover parseRelayedMessage,
// which reads the origin and body sent by the page's relay.
const std::string workbench = "http://127.0.0.1:9786/";

// A sender that passes every check: all three flags true, a view URI on the workbench address with
// a path, query and fragment, and the document origin with no trailing slash. Each case in the
// table starts from it, so only the change under test can fail.
SenderFacts workbenchPage() {
    return {true, true, true, "http://127.0.0.1:9786/index.html?x=1#top", "http://127.0.0.1:9786"};
}

TEST(SenderCheck, TestsMainFrameViewIdentityAndAddressInThatOrder) {
    struct Case {
        SenderFacts facts;
        SenderVerdict expected;
    };
    // Copies the passing sender and applies one edit, so each case isolates a single wrong fact.
    auto with = [](auto change) {
        SenderFacts facts = workbenchPage();
        change(facts);
        return facts;
    };
    const Case cases[] = {
        {workbenchPage(), SenderVerdict::accepted},
        {with([](SenderFacts& f) { f.viewUri = "http://127.0.0.1:9786/camera.html"; }),
         SenderVerdict::accepted},
        // The first failing test decides, even when later ones fail too.
        {SenderFacts{false, false, false, std::nullopt, std::nullopt}, SenderVerdict::notMainFrame},
        {with([](SenderFacts& f) { f.mainFrame = false; }), SenderVerdict::notMainFrame},
        {SenderFacts{true, false, false, std::nullopt, std::nullopt},
         SenderVerdict::noWorkbenchView},
        {with([](SenderFacts& f) { f.fromWorkbenchView = false; }), SenderVerdict::otherView},
        {with([](SenderFacts& f) { f.viewUri = std::nullopt; }), SenderVerdict::notWorkbenchPage},
        {with([](SenderFacts& f) { f.viewUri = "http://127.0.0.1:9787/"; }),
         SenderVerdict::notWorkbenchPage},
        {with([](SenderFacts& f) { f.viewUri = "http://localhost:9786/"; }),
         SenderVerdict::notWorkbenchPage},
        {with([](SenderFacts& f) { f.viewUri = "https://127.0.0.1:9786/"; }),
         SenderVerdict::notWorkbenchPage},
        {with([](SenderFacts& f) { f.viewUri = "http://127.0.0.1/"; }),
         SenderVerdict::notWorkbenchPage},
        // The view may already show the workbench while the posting document is another.
        {with([](SenderFacts& f) { f.documentUri = "http://127.0.0.1:8000"; }),
         SenderVerdict::notWorkbenchPage},
        {with([](SenderFacts& f) { f.documentUri = "null"; }), SenderVerdict::notWorkbenchPage},
        {with([](SenderFacts& f) { f.documentUri = std::nullopt; }),
         SenderVerdict::notWorkbenchPage},
    };
    for (const auto& c : cases) {
        // The case array has no names, so the streamed view and document URIs ("-" when absent)
        // identify the case that fails.
        EXPECT_EQ(checkSender(c.facts, workbench), c.expected)
            << c.facts.viewUri.value_or("-") << " " << c.facts.documentUri.value_or("-");
    }
}

// A body counts only if it is an object whose every value is a string. The empty object passes.
// One member that is a number, boolean, null, object or array fails the whole body, and a
// non-object fails even when it holds strings.
TEST(MessageBodies, AStringToStringDictionaryHasOnlyStringValues) {
    EXPECT_TRUE(isStringDictionary(json::object()));
    EXPECT_TRUE(isStringDictionary({{"theme", "dark"}, {"language", "en"}}));
    for (const json& member : {json(1), json(true), json(nullptr), json::object(), json::array()}) {
        EXPECT_FALSE(isStringDictionary({{"category", "look"}, {"skip_automatic", member}}))
            << member.dump();
    }
    for (const json& body : {json("text"), json::array({"a"}), json(nullptr), json(false)}) {
        EXPECT_FALSE(isStringDictionary(body)) << body.dump();
    }
}

// scriptMessages lists the names in registration order. Splitting it by kind gives five plain
// messages and two with reply. messageKind matches names case-sensitively, so the lowercased name
// is unknown and gives nullopt.
TEST(MessageNames, TheTableInRegistrationOrderWithTheRepliesLast) {
    std::vector<std::string> plain, withReply;
    for (const auto& message : scriptMessages()) {
        (message.kind == MessageKind::plain ? plain : withReply).push_back(message.name);
    }
    EXPECT_EQ(plain, (std::vector<std::string>{"modaroPreferencesChanged", "modaroShareProject",
                                               "modaroCardReady", "modaroPickImportFolders",
                                               "modaroPickImportPhotos"}));
    EXPECT_EQ(withReply, (std::vector<std::string>{"modaroChooseProjectFolder",
                                                   "modaroCameraCardPreference"}));
    EXPECT_EQ(messageKind("modaroCardReady"), MessageKind::plain);
    EXPECT_EQ(messageKind("modarocardready"), std::nullopt);
}

// Records every entry point reached.
class RecordingEntryPoints : public BridgeEntryPoints {
public:
    // Each entry point appends one string with its arguments, so order and arguments are checked
    // with a single vector comparison.
    std::vector<std::string> calls;
    // Chooses which of the two texts localized returns; tests flip it to check the Chinese and
    // then the English error.
    bool english = false;
    // Starts true and follows setCardImportEnabled, so the camera-card preference reads back
    // whatever was last set.
    bool cardImport = true;
    // chooseProjectFolder keeps its Reply here instead of answering, so a test can answer later,
    // as a chooser panel would when it closes.
    std::optional<Reply> heldFolderReply;

    void preferencesChanged(Theme theme, bool en) override {
        // Logs the theme's raw text and "en" or "zh" for the flag, e.g. "preferences system en".
        calls.push_back("preferences " + std::string(rawValue(theme)) + (en ? " en" : " zh"));
    }
    void pickImportItems(const json& body, bool folders) override {
        calls.push_back(std::string(folders ? "folders " : "photos ") + body.dump());
    }
    void showNextCameraCard() override { calls.push_back("next card"); }
    void showProjectSharing(const json& body) override { calls.push_back("share " + body.dump()); }
    void chooseProjectFolder(const std::string& purpose, const std::optional<std::string>& initial,
                             Reply reply) override {
        calls.push_back("choose " + purpose + " " + initial.value_or("(none)"));
        heldFolderReply.emplace(std::move(reply));
    }
    void setCardImportEnabled(bool enabled) override {
        cardImport = enabled;
        calls.push_back(enabled ? "cards on" : "cards off");
    }
    bool cardImportEnabled() const override { return cardImport; }
    std::string localized(const std::string& chinese, const std::string& en) const override {
        return english ? en : chinese;
    }
};

// Every Reply made here appends to list: "value " plus the dumped JSON, or "error " plus the
// message, with "?" when neither came. The Reply captures this, so the Answers must outlive every
// reply it hands out; as a fixture member it outlives each test.
struct Answers {
    std::vector<std::string> list;
    Reply reply() {
        return Reply([this](std::optional<json> value, std::optional<std::string> error) {
            list.push_back(value ? "value " + value->dump() : "error " + error.value_or("?"));
        });
    }
};

class Router : public ::testing::Test {
protected:
    RecordingEntryPoints entry;
    // Built from entry, which is declared above it and so is constructed first.
    MessageRouter router{entry, workbench};
    Answers answers;
};

// Each valid plain message reaches exactly one entry point, in arrival order. Picker bodies whose
// values are all strings are passed on whole. modaroCardReady ignores its body. modaroShareProject
// passes on any JSON, even a bare string. Preferences become a theme and an English flag.
TEST_F(Router, PlainMessagesReachTheirEntryPoints) {
    const json picker = {{"category", "look"}, {"page", "intake"}, {"skip_automatic", "1"}};
    router.receive("modaroPickImportFolders", picker, workbenchPage());
    router.receive("modaroPickImportPhotos", picker, workbenchPage());
    router.receive("modaroCardReady", {{"anything", 1}}, workbenchPage());
    router.receive("modaroShareProject", {{"path", "/p"}, {"anchor", {1, 2, 3, 4}}},
                   workbenchPage());
    router.receive("modaroShareProject", "just text", workbenchPage());
    router.receive("modaroPreferencesChanged", {{"theme", "system"}, {"language", "en"}},
                   workbenchPage());
    // nlohmann objects dump with their keys sorted, so "anchor" comes before "path" although it
    // was inserted second.
    EXPECT_EQ(entry.calls,
              (std::vector<std::string>{"folders " + picker.dump(), "photos " + picker.dump(),
                                        "next card", R"(share {"anchor":[1,2,3,4],"path":"/p"})",
                                        R"(share "just text")", "preferences system en"}));
}

// None of these bodies reaches an entry point: a picker value that is a number, a picker array,
// preference bodies with wrong letter case, an empty theme, a missing or extra key, a non-object,
// or the pair dark with zh. An unknown message name is dropped silently.
TEST_F(Router, BadBodiesAndUnknownNamesAreDropped) {
    const json badPicker = {{"category", "look"}, {"skip_automatic", 1}};
    router.receive("modaroPickImportPhotos", badPicker, workbenchPage());
    router.receive("modaroPickImportFolders", json::array({"look"}), workbenchPage());
    for (const json& body : {
             json{{"theme", "dark"}, {"language", "zh"}},
             json{{"theme", "Dark"}, {"language", "en"}},
             json{{"theme", "dark"}, {"language", "EN"}},
             json{{"theme", ""}, {"language", "en"}},
             json{{"theme", "dark"}},
             json{{"language", "en"}},
             json{{"theme", "dark"}, {"language", "en"}, {"extra", 1}},
             json("dark"),
             json(nullptr),
         }) {
        router.receive("modaroPreferencesChanged", body, workbenchPage());
    }
    router.receive("modaroSomethingElse", json::object(), workbenchPage());
    // The streamed front() is only evaluated when the expectation fails, that is when calls is
    // non-empty, and it names the first stray call.
    EXPECT_TRUE(entry.calls.empty()) << entry.calls.front();
}

// Senders: a child frame, another view, another port, and no workbench view. Plain messages from
// them are ignored silently. Each message with reply gets a boolean body and a purpose object, and
// both are refused with the same localized sender error. So the sender check runs before any body
// check.
TEST_F(Router, AMessageFromAnywhereElseHasNoEffectAndRepliesAreRefused) {
    SenderFacts frame = workbenchPage();
    frame.mainFrame = false;
    SenderFacts preview = workbenchPage();
    preview.fromWorkbenchView = false;
    SenderFacts otherPort = workbenchPage();
    otherPort.viewUri = "http://127.0.0.1:9787/";
    otherPort.documentUri = "http://127.0.0.1:9787";
    SenderFacts noView{true, false, false, std::nullopt, std::nullopt};
    for (bool english : {false, true}) {
        entry.english = english;
        for (const SenderFacts& sender : {frame, preview, otherPort, noView}) {
            for (const auto& message : scriptMessages()) {
                if (message.kind == MessageKind::plain) {
                    router.receive(message.name, {{"theme", "light"}, {"language", "en"}}, sender);
                } else {
                    router.receiveWithReply(message.name, true, sender, answers.reply());
                    router.receiveWithReply(message.name, {{"purpose", "save"}}, sender,
                                            answers.reply());
                }
            }
        }
    }
    EXPECT_TRUE(entry.calls.empty()) << entry.calls.front();
    // Two bodies from each of four senders for every message with reply, in each language.
    const auto withReply =
        std::count_if(scriptMessages().begin(), scriptMessages().end(),
                      [](const auto& m) { return m.kind == MessageKind::withReply; });
    // Worked: 2 messages with reply × 2 bodies × 4 senders = 16 answers per language, 32 in all.
    // The first 16 are Chinese because english is false in the first pass of the outer loop.
    const std::size_t perLanguage = static_cast<std::size_t>(withReply) * 2 * 4;
    ASSERT_EQ(answers.list.size(), 2 * perLanguage);
    for (std::size_t i = 0; i < answers.list.size(); ++i) {
        EXPECT_EQ(answers.list[i], i < perLanguage ? "error 请在衣境主窗口中操作。"
                                                   : "error Use the main Modaro window.");
    }
}

// Trace: null asks and answers true, the starting value. false sets the value, logs "cards off"
// and echoes false. null then reads false. true logs "cards on" and echoes true. The string
// "false", 0, an object and an array are refused with the localized error, four times in each
// language.
TEST_F(Router, CameraCardPreferenceSetsWithABooleanAsksWithNullRefusesTheRest) {
    router.receiveWithReply("modaroCameraCardPreference", nullptr, workbenchPage(),
                            answers.reply());
    router.receiveWithReply("modaroCameraCardPreference", false, workbenchPage(), answers.reply());
    router.receiveWithReply("modaroCameraCardPreference", nullptr, workbenchPage(),
                            answers.reply());
    router.receiveWithReply("modaroCameraCardPreference", true, workbenchPage(), answers.reply());
    for (bool english : {false, true}) {
        entry.english = english;
        for (const json& body : {json("false"), json(0), json::object(), json::array({true})}) {
            router.receiveWithReply("modaroCameraCardPreference", body, workbenchPage(),
                                    answers.reply());
        }
    }
    EXPECT_EQ(entry.calls, (std::vector<std::string>{"cards off", "cards on"}));
    std::vector<std::string> expected{"value true", "value false", "value false", "value true"};
    expected.insert(expected.end(), 4, "error 存储卡导入设置无效。");
    expected.insert(expected.end(), 4, "error Invalid camera card import preference.");
    EXPECT_EQ(answers.list, expected);
}

// The purpose must be a string and initial, when given, must be a string too: an explicit null
// initial is refused like a missing purpose. That gives six refusals per language, Chinese first,
// and the chooser is never reached.
TEST_F(Router, ChooseProjectFolderNeedsAPurposeAndLeavesTheOneAnswerToTheChooser) {
    for (bool english : {false, true}) {
        entry.english = english;
        for (const json& body : {json::object(), json{{"initial", "/home"}},
                                 json{{"purpose", "save"}, {"initial", nullptr}},
                                 json{{"purpose", 1}}, json("save"), json(nullptr)}) {
            router.receiveWithReply("modaroChooseProjectFolder", body, workbenchPage(),
                                    answers.reply());
        }
    }
    std::vector<std::string> expected(6, "error 请在衣境主窗口中选择文件夹。");
    expected.insert(expected.end(), 6, "error Choose a folder from the main Modaro window.");
    EXPECT_EQ(answers.list, expected);
    EXPECT_TRUE(entry.calls.empty());

    answers.list.clear();
    // A valid request reaches the chooser, with a missing initial logged as "(none)". The router
    // sends no answer itself; the entry point now holds the single Reply.
    router.receiveWithReply("modaroChooseProjectFolder", {{"purpose", "save-project"}},
                            workbenchPage(), answers.reply());
    EXPECT_EQ(entry.calls, (std::vector<std::string>{"choose save-project (none)"}));
    EXPECT_TRUE(answers.list.empty()) << "the chooser answers when its panel closes";
    // The value passes through unchanged. The error after it is swallowed, since only one answer
    // ever reaches Answers.
    entry.heldFolderReply->value({{"path", "/home/u/Shoot"}});
    entry.heldFolderReply->error("a second answer is never delivered");
    EXPECT_EQ(answers.list, (std::vector<std::string>{R"(value {"path":"/home/u/Shoot"})"}));

    router.receiveWithReply("modaroChooseProjectFolder",
                            {{"purpose", "open"}, {"initial", "/srv/x"}}, workbenchPage(),
                            answers.reply());
    EXPECT_EQ(entry.calls.back(), "choose open /srv/x");
}

TEST(RelayedMessages, CarryTheDocumentOriginAndTheBody) {
    auto relayed = parseRelayedMessage(R"({"origin":"http://127.0.0.1:9786","body":{"a":"b"}})");
    EXPECT_EQ(relayed.documentOrigin, "http://127.0.0.1:9786");
    EXPECT_EQ(relayed.body, (json{{"a", "b"}}));
    // Refused by the relay: the origin only.
    relayed = parseRelayedMessage(R"({"origin":"http://127.0.0.1:8000"})");
    EXPECT_EQ(relayed.documentOrigin, "http://127.0.0.1:8000");
    EXPECT_TRUE(relayed.body.is_null());
    for (const char* text : {"", "not json", "[1]", R"({"origin":1,"body":true})", "null"}) {
        relayed = parseRelayedMessage(text);
        EXPECT_EQ(relayed.documentOrigin, std::nullopt) << text;
    }
    EXPECT_EQ(workbenchOrigin("http://127.0.0.1:9786/"), "http://127.0.0.1:9786");
    EXPECT_EQ(workbenchOrigin("http://example.org:80/"), "http://example.org");
}

// Page strings are UTF-16 and may hold a lone surrogate; the rest of the message still
// counts, the surrogate reads as U+FFFD. Pairs and other escapes are left alone.
TEST(RelayedMessages, ALoneSurrogateDoesNotLoseTheMessage) {
    // escaped is the string's content as written in the relay's JSON text; read is the UTF-8
    // expected after parsing it.
    struct Case {
        const char* escaped;
        const char* read;
    };
    const Case cases[] = {
        {R"(\ud800)", "\xEF\xBF\xBD"},
        {R"(a\udfffb)", "a\xEF\xBF\xBD"
                        "b"},
        {R"(\ud83d\ude00)", "\xF0\x9F\x98\x80"},                   // a pair: one emoji
        {R"(\ud83d\ud83d\ude00)", "\xEF\xBF\xBD\xF0\x9F\x98\x80"}, // lone, then a pair
        {R"(\ude00\ud83d)", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {R"(\\ud800)", "\\ud800"}, // an escaped backslash, then plain letters
        {R"(\u00e9\n\"\ud800)", "\xC3\xA9\n\"\xEF\xBF\xBD"},
    };
    for (const auto& c : cases) {
        // Each escape goes into the theme of an otherwise valid message, so a parse failure would
        // show as a missing origin rather than a wrong theme.
        std::string text = std::string(R"({"origin":"http://127.0.0.1:9786","body":{"theme":")") +
                           c.escaped + R"(","language":"en"}})";
        auto relayed = parseRelayedMessage(text);
        EXPECT_EQ(relayed.documentOrigin, "http://127.0.0.1:9786") << c.escaped;
        // value() returns "missing" when the key is absent, so a lost body shows up as that word
        // instead of throwing.
        EXPECT_EQ(relayed.body.value("theme", std::string("missing")), c.read) << c.escaped;
    }
}

// Only a JSON true under "unreadable" makes the body discarded; any other value, such as "yes",
// leaves the null body as null.
TEST(RelayedMessages, ABodyTheRelayMarkedUnreadableIsNoValue) {
    auto relayed =
        parseRelayedMessage(R"({"origin":"http://127.0.0.1:9786","body":null,"unreadable":true})");
    EXPECT_TRUE(relayed.body.is_discarded());
    relayed =
        parseRelayedMessage(R"({"origin":"http://127.0.0.1:9786","body":null,"unreadable":"yes"})");
    EXPECT_TRUE(relayed.body.is_null());
}

// A discarded body fails the body check of each message with reply, with that message's own error
// rather than the sender refusal. Among plain messages, card-ready still fires and share passes
// the body on as null, while preferences and the photo picker drop it.
TEST_F(Router, AnUnreadableBodyGetsEachMessagesOwnErrorOrCountsAsNull) {
    const json unreadable(json::value_t::discarded);
    entry.english = true;
    router.receiveWithReply("modaroCameraCardPreference", unreadable, workbenchPage(),
                            answers.reply());
    router.receiveWithReply("modaroChooseProjectFolder", unreadable, workbenchPage(),
                            answers.reply());
    EXPECT_EQ(answers.list,
              (std::vector<std::string>{"error Invalid camera card import preference.",
                                        "error Choose a folder from the main Modaro window."}));
    router.receive("modaroCardReady", unreadable, workbenchPage());
    router.receive("modaroShareProject", unreadable, workbenchPage());
    router.receive("modaroPreferencesChanged", unreadable, workbenchPage());
    router.receive("modaroPickImportPhotos", unreadable, workbenchPage());
    EXPECT_EQ(entry.calls, (std::vector<std::string>{"next card", "share null"}));
}

} // namespace
} // namespace modaro::launcher
