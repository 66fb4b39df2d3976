#include "launcher/app/navigation_policy.hpp"

#include <gtest/gtest.h>

namespace modaro::launcher {
namespace {

// Host and port must match exactly to count as the workbench: `localhost`, another port or `https`
// on this host are each treated as foreign in the tables below.
constexpr const char* root = "http://127.0.0.1:9786/";
constexpr const char* camera = "http://127.0.0.1:9786/camera.html";

// A clicked link, as opposed to `script`, which builds the same action with `linkActivated` false;
// only clicked links can open the browser or send a preview back to its workbench.
NavigationAction link(const char* url) {
    return {.url = url, .linkActivated = true};
}

NavigationAction script(const char* url) {
    return {.url = url, .linkActivated = false};
}

// The only source that can give `backToWorkbench`: a preview window showing exactly `/camera.html`
// while its workbench window is still open. Each variant below breaks one of these conditions.
const NavigationSource cameraPreview{
    .shownUrl = camera, .inPreviewWindow = true, .mainWindowOpen = true};
const NavigationSource workbenchView{
    .shownUrl = root, .inPreviewWindow = false, .mainWindowOpen = true};

TEST(NavigationPolicy, ActionsInOrder) {
    // A default-constructed decision is the plain cancel. `browser` and `backToWorkbench` also
    // carry the cancel answer, because the view itself never loads the address; only their flag
    // adds the extra action.
    const NavigationDecision cancel{};
    const NavigationDecision allow{.answer = PolicyAnswer::allow};
    const NavigationDecision download{.answer = PolicyAnswer::download};
    const NavigationDecision browser{.answer = PolicyAnswer::cancel, .openInBrowser = true};
    const NavigationDecision backToWorkbench{.answer = PolicyAnswer::cancel,
                                             .closePreviewForWorkbench = true};
    // A clicked root link aimed at a subframe rather than the main frame, which must not close the
    // preview.
    NavigationAction inFrame = link(root);
    inFrame.targetsMainFrame = false;
    // A workbench address flagged for download; from the workbench view this yields `download`
    // instead of `allow`.
    NavigationAction saveIt = link("http://127.0.0.1:9786/download/sample.txt");
    saveIt.shouldDownload = true;
    NavigationSource cameraWithoutMain = cameraPreview;
    cameraWithoutMain.mainWindowOpen = false;
    NavigationSource cameraInMain = cameraPreview;
    cameraInMain.inPreviewWindow = false;
    NavigationSource otherPreview = cameraPreview;
    otherPreview.shownUrl = "http://127.0.0.1:9786/index.html";
    // A source with no shown URL at all, which can never match the camera page.
    NavigationSource nothingShown = cameraPreview;
    nothingShown.shownUrl.reset();

    struct Case {
        const char* what;
        NavigationAction action;
        NavigationSource source;
        NavigationDecision decision;
    };
    // For `backToWorkbench`, the action must be a clicked main-frame link to the workbench root
    // (query and fragment ignored), and the source must be the camera page in a preview window
    // with the workbench still open. The shown path must be exactly `/camera.html`, with its query
    // ignored. Among foreign addresses, only a clicked link whose scheme is exactly lowercase
    // `https` goes to the browser, even from a preview. Scripted `https`, other hosts, other ports
    // and every other scheme are cancelled.
    const Case cases[] = {
        {"no URL", {.url = std::nullopt, .linkActivated = true}, workbenchView, cancel},
        {"no URL from the camera page", {}, cameraPreview, cancel},
        // Back to the workbench from the camera preview.
        {"camera link to the root", link(root), cameraPreview, backToWorkbench},
        {"root with a query", link("http://127.0.0.1:9786/?x=1#top"), cameraPreview,
         backToWorkbench},
        {"camera page with a query",
         link(root),
         {.shownUrl = "http://127.0.0.1:9786/camera.html?as=camera",
          .inPreviewWindow = true,
          .mainWindowOpen = true},
         backToWorkbench},
        {"scripted root from the camera", script(root), cameraPreview, allow},
        {"root into a frame", inFrame, cameraPreview, allow},
        {"camera link to another page", link("http://127.0.0.1:9786/index.html"), cameraPreview,
         allow},
        {"camera page in the workbench window", link(root), cameraInMain, allow},
        {"camera preview without the workbench window", link(root), cameraWithoutMain, allow},
        {"another preview page", link(root), otherPreview, allow},
        {"a view showing nothing", link(root), nothingShown, allow},
        {"/camera.html/ is not the camera page",
         link(root),
         {.shownUrl = "http://127.0.0.1:9786/camera.html/",
          .inPreviewWindow = true,
          .mainWindowOpen = true},
         allow},
        // Workbench addresses stay in the view.
        {"workbench link", link(root), workbenchView, allow},
        {"workbench script", script("http://127.0.0.1:9786/camera.html"), workbenchView, allow},
        {"workbench download", saveIt, workbenchView, download},
        // Everything else is cancelled; only a clicked https link reaches the browser.
        {"https link", link("https://example.com/look"), workbenchView, browser},
        {"https link from a preview", link("https://example.com/"), cameraPreview, browser},
        {"https by script", script("https://example.com/"), workbenchView, cancel},
        {"HTTPS in capitals is not exactly https", link("HTTPS://example.com/"), workbenchView,
         cancel},
        {"http to another host", link("http://example.com/"), workbenchView, cancel},
        {"http to localhost", link("http://localhost:9786/"), workbenchView, cancel},
        {"http to another port", link("http://127.0.0.1:9787/"), workbenchView, cancel},
        {"https to the workbench host", link("https://127.0.0.1:9786/"), workbenchView, browser},
        {"mail", link("mailto:team@example.com"), workbenchView, cancel},
        {"file", link("file:///etc/passwd"), workbenchView, cancel},
        {"data", link("data:text/html,<p>x</p>"), workbenchView, cancel},
        {"blob", link("blob:http://127.0.0.1:9786/1234"), workbenchView, cancel},
        {"about", script("about:blank"), workbenchView, cancel},
        {"javascript", link("javascript:alert(1)"), workbenchView, cancel},
    };
    // `c.what` is streamed after the check so that a failure names its case.
    for (const auto& c : cases) {
        EXPECT_EQ(decideNavigationAction(c.action, c.source), c.decision) << c.what;
    }
}

// `attachment` is matched case-insensitively as the first token, with no trimming: a leading
// space, the prefix `attach` or an empty value all stay inline. A filename mentioning "attachment"
// after `inline` also stays inline. A type the view cannot show is downloaded whatever the
// disposition says.
TEST(NavigationPolicy, ResponsesBecomeDownloadsForAttachmentsAndUnshownTypes) {
    struct Case {
        std::optional<std::string> disposition;
        bool canShow;
        PolicyAnswer answer;
    };
    const Case cases[] = {
        {std::nullopt, true, PolicyAnswer::allow},
        {"inline", true, PolicyAnswer::allow},
        {"inline; filename=\"attachment.txt\"", true, PolicyAnswer::allow},
        {"attachment", true, PolicyAnswer::download},
        {"attachment; filename=\"report.csv\"", true, PolicyAnswer::download},
        {"ATTACHMENT; filename=\"REPORT.CSV\"", true, PolicyAnswer::download},
        {"Attachment", true, PolicyAnswer::download},
        {" attachment", true, PolicyAnswer::allow},
        {"attach", true, PolicyAnswer::allow},
        {"", true, PolicyAnswer::allow},
        {std::nullopt, false, PolicyAnswer::download},
        {"inline", false, PolicyAnswer::download},
    };
    for (const auto& c : cases) {
        // The two fields are passed positionally as `{disposition, canShow}`, so their order must
        // match the response struct.
        EXPECT_EQ(decideNavigationResponse({c.disposition, c.canShow}), c.answer)
            << c.disposition.value_or("(none)") << " " << c.canShow;
    }
}

// A new window depends only on the action. A workbench address whose last path component is
// exactly `camera.html` gets the `guide` title, and any other workbench address gets the `preview`
// title, whether clicked or scripted. The match is case-sensitive, ignores the folder and a
// trailing slash, and uses the decoded path. A clicked `https` link opens the browser, and every
// other address gives no window.
TEST(NavigationPolicy, NewWindowsAndTheirTitles) {
    const NewWindowDecision none{};
    const NewWindowDecision browser{.openInBrowser = true};
    const NewWindowDecision guide{.previewTitle = "拍摄指南"};
    const NewWindowDecision preview{.previewTitle = "衣境 · 预览"};
    struct Case {
        NavigationAction action;
        NewWindowDecision decision;
    };
    const Case cases[] = {
        {{.url = std::nullopt, .linkActivated = true}, none},
        {link(camera), guide},
        {script(camera), guide},
        {link("http://127.0.0.1:9786/camera.html?as=camera#tips"), guide},
        {link("http://127.0.0.1:9786/guides/camera.html"), guide},
        {link("http://127.0.0.1:9786/camera.html/"), guide},
        {link("http://127.0.0.1:9786/Camera.html"), preview},
        {link(root), preview},
        {script("http://127.0.0.1:9786/index.html"), preview},
        {link("https://example.com/camera.html"), browser},
        {script("https://example.com/"), none},
        {link("http://example.com/camera.html"), none},
        {link("http://127.0.0.1:9787/camera.html"), none},
        {link("mailto:team@example.com"), none},
        {script("about:blank"), none},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(decideNewWindow(c.action), c.decision) << c.action.url.value_or("(none)");
    }
}

// `urlPath` returns what lies between the authority and any `?` or `#`, percent-decoded: `%63`
// becomes `c`, while an incomplete escape such as `%2` stays as written. A URL without a path
// gives an empty path, even when its query holds a slash. Without an authority, as in `mailto:`,
// everything after the scheme counts as the path. `lastPathComponent` ignores one trailing slash,
// but the root path stays `/`.
TEST(NavigationPolicy, PathsOfUrls) {
    struct Case {
        const char* url;
        const char* path;
        const char* last;
    };
    const Case cases[] = {
        {"http://127.0.0.1:9786/", "/", "/"},
        {"http://127.0.0.1:9786", "", ""},
        {"http://127.0.0.1:9786?x=/camera.html", "", ""},
        {"http://127.0.0.1:9786/camera.html?x=1#a", "/camera.html", "camera.html"},
        {"http://127.0.0.1:9786/a/b/", "/a/b/", "b"},
        {"http://127.0.0.1:9786/%63amera.html", "/camera.html", "camera.html"},
        {"http://127.0.0.1:9786/a%2", "/a%2", "a%2"},
        {"mailto:team@example.com", "team@example.com", "team@example.com"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(urlPath(c.url), c.path) << c.url;
        EXPECT_EQ(lastPathComponent(c.url), c.last) << c.url;
    }
}

// `opened(preview, opener)` records the preview's workbench window. When the opener is itself a
// preview, that preview's owner is recorded instead, so `c` belongs to `main`. `all()` keeps
// opening order, and `ownerOf` on a non-preview returns the id itself.
TEST(PreviewRegistry, KeepsOpeningOrderAndTheWorkbenchWindowOfEachPreview) {
    PreviewRegistry previews;
    // The ids are arbitrary numbers; only their distinctness matters.
    const PreviewRegistry::WindowId main = 1, other = 2, a = 10, b = 11, c = 12;
    previews.opened(a, main);
    previews.opened(b, other);
    previews.opened(c, a); // opened from a preview: belongs to that preview's window
    EXPECT_EQ(previews.all(), (std::vector<PreviewRegistry::WindowId>{a, b, c}));
    EXPECT_EQ(previews.previewsOf(main), (std::vector<PreviewRegistry::WindowId>{a, c}));
    EXPECT_EQ(previews.ownerOf(c), main);
    EXPECT_EQ(previews.ownerOf(main), main);
    EXPECT_TRUE(previews.isPreview(c));
    EXPECT_FALSE(previews.isPreview(main));
    // Closing `a` twice is harmless. Closing `main`, which is no preview, changes nothing: `c`
    // keeps `main` as its owner and stays listed.
    previews.closed(a);
    previews.closed(a);
    previews.closed(main);
    EXPECT_EQ(previews.all(), (std::vector<PreviewRegistry::WindowId>{b, c}));
    EXPECT_EQ(previews.previewsOf(main), (std::vector<PreviewRegistry::WindowId>{c}));
    EXPECT_FALSE(previews.isPreview(a));
}

TEST(Downloads, SaveNameAndFolder) {
    struct Case {
        const char* suggested;
        const char* name;
    };
    // Only the part after the last `/` or `\` is kept, and newlines are dropped. An empty result,
    // `..` or a name ending in a slash falls back to `download`.
    const Case cases[] = {
        {"report.csv", "report.csv"},
        {"照片 1.jpg", "照片 1.jpg"},
        {"../../.bashrc", ".bashrc"},
        {"/etc/passwd", "passwd"},
        {"a\\b.txt", "b.txt"},
        {"line\nbreak.txt", "linebreak.txt"},
        {"", "download"},
        {"..", "download"},
        {"dir/", "download"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(suggestedSaveName(c.suggested), c.name) << c.suggested;
    }
    // Longer than a file system takes: cut to 255 bytes between characters, the
    // extension kept.
    const std::string longStem(300, 'a');
    // 300 stem bytes plus `.jpg` exceed 255, so the stem is cut to 255 - 4 = 251 bytes and the
    // extension is kept.
    EXPECT_EQ(suggestedSaveName(longStem + ".jpg"), std::string(251, 'a') + ".jpg");
    std::string chinese;
    for (int i = 0; i < 100; ++i) {
        chinese += "照";
    }
    std::string shortened = suggestedSaveName(chinese + ".pdf");
    // Each of these characters is 3 bytes in UTF-8, and 251 bytes are left beside `.pdf`. 83
    // characters take 249 bytes, while 84 would take 252, so the cut falls on a character boundary
    // and never splits one.
    EXPECT_EQ(shortened, chinese.substr(0, 249) + ".pdf"); // 83 whole characters
    // Without an extension, the whole 255-byte budget goes to the stem.
    EXPECT_EQ(suggestedSaveName(longStem), std::string(255, 'a'));
    // `parentFolder` works like a directory name: a file at the root gives `/`, and a bare name
    // gives `.`.
    EXPECT_EQ(parentFolder("/home/u/Downloads/report.csv"), "/home/u/Downloads");
    EXPECT_EQ(parentFolder("/report.csv"), "/");
    EXPECT_EQ(parentFolder("report.csv"), ".");
}

TEST(Downloads, AFinishedDownloadIsCompleteOnlyWithItsAnnouncedLength) {
    struct Case {
        std::optional<std::uint64_t> announced;
        std::uint64_t received;
        bool encoded;
        bool complete;
    };
    // With a known length, only an exact match is complete, so 999 bytes, 0 bytes and even 1001
    // bytes all fail. 4 << 20 is 4 MiB against 256 << 10 = 256 KiB received. Without a length, any
    // count is complete. When the body was encoded, the check is skipped.
    const Case cases[] = {
        {1000, 1000, false, true}, {std::nullopt, 5, false, true},
        {1000, 999, false, false}, {4 << 20, 256 << 10, false, false},
        {1000, 0, false, false},   {1000, 1001, false, false},
        {1000, 300, true, true}, // gzip: the announced length is the compressed one
    };
    for (const auto& c : cases) {
        EXPECT_EQ(downloadIsComplete(c.announced, c.received, c.encoded), c.complete)
            << c.announced.value_or(0) << " " << c.received << " " << c.encoded;
    }
}

TEST(Downloads, AnEntryLivesFromTheChosenDestinationToTheEnd) {
    // Entries are keyed by download id, from `destinationChosen` until the download finishes or
    // fails.
    DownloadDirectories downloads;
    // Finished: its folder is shown once.
    downloads.destinationChosen(1, "/home/u/Downloads/a.txt");
    // `folderOf` only reads the entry, while `finished` returns the folder and removes the entry,
    // so the second call gets nothing.
    EXPECT_EQ(downloads.folderOf(1), "/home/u/Downloads");
    EXPECT_EQ(downloads.finished(1), "/home/u/Downloads");
    EXPECT_EQ(downloads.finished(1), std::nullopt);
    // Cancelled in the save dialog: no entry, the cancel is not reported, and the
    // finish that follows a failure shows nothing.
    downloads.destinationChosen(2, "/tmp/b.txt");
    // A `nullopt` destination removes the entry that was recorded for the same id.
    downloads.destinationChosen(2, std::nullopt);
    EXPECT_EQ(downloads.folderOf(2), std::nullopt);
    // `failed` reports true only for an id that still has an entry, and removes that entry.
    EXPECT_FALSE(downloads.failed(2, true));
    EXPECT_EQ(downloads.finished(2), std::nullopt);
    // Failed on the way: reported, entry gone, nothing shown afterwards.
    downloads.destinationChosen(3, "/tmp/c.txt");
    EXPECT_TRUE(downloads.failed(3, false));
    EXPECT_EQ(downloads.finished(3), std::nullopt);
    // All three entries are gone, so none can linger after its download ends.
    EXPECT_EQ(downloads.size(), 0u);
}

TEST(ConfirmMessage, AHugeMessageIsCutToAFewLinesAndCharacters) {
    std::string twentyLines;
    for (int i = 0; i < 20; ++i) {
        twentyLines += (i ? "\n" : "") + std::string("line");
    }
    struct Case {
        const char* what;
        std::string message;
        std::string shown;
    };
    // A message is cut at the newline that would start a line past `confirmMessageLines`, or at
    // `confirmMessageLimit` characters, whichever comes first. The cut text ends in U+2026, which
    // takes one of the limit's places. The twenty-line case keeps everything, while a twenty-first
    // line is dropped and the ellipsis is added to the twentieth.
    const Case cases[] = {
        {"short", "Delete this look?", "Delete this look?"},
        {"twenty lines stay", twentyLines, twentyLines},
        {"the twenty-first line goes", twentyLines + "\nmore", twentyLines + "\u2026"},
        {"ten million characters", std::string(10'000'000, 'x'),
         std::string(confirmMessageLimit - 1, 'x') + "\u2026"},
        {"many lines, few characters each", std::string(100000, '\n'),
         std::string(confirmMessageLines - 1, '\n') + "\u2026"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(confirmMessageShown(c.message), c.shown) << c.what;
    }
}

} // namespace
} // namespace modaro::launcher
