/*
 * Checks three pure decisions of the web view: how each kind of page dialog is answered, when a
 * finished download counts as cut short and is removed, and which folder the save dialog opens in.
 * Each test runs a case table against one function. `saveDialogFolder` takes its folder check as a
 * callback, so no real folders are needed.
 */
#include "launcher/app/download_ending.hpp"
#include "launcher/app/page_dialog_policy.hpp"

#include <algorithm>
#include <gtest/gtest.h>
#include <vector>

namespace modaro::launcher {
namespace {

TEST(PageDialogPolicy, OnlyAConfirmInAWindowReachesTheUser) {
    struct Case {
        PageDialog dialog;
        bool inWindow;
        PageDialogAnswer answer;
    };
    // Only a confirm inside a window reaches the user, and outside a window it is declined. A
    // leave-page confirm is always accepted. Alert and prompt are left unanswered whether or not a
    // window exists.
    const Case cases[] = {
        {PageDialog::confirm, true, PageDialogAnswer::askUser},
        {PageDialog::confirm, false, PageDialogAnswer::decline},
        {PageDialog::leavePageConfirm, true, PageDialogAnswer::accept},
        {PageDialog::leavePageConfirm, false, PageDialogAnswer::accept},
        {PageDialog::alert, true, PageDialogAnswer::leaveUnanswered},
        {PageDialog::prompt, true, PageDialogAnswer::leaveUnanswered},
        {PageDialog::prompt, false, PageDialogAnswer::leaveUnanswered},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(answerPageDialog(c.dialog, c.inWindow), c.answer)
            << static_cast<int>(c.dialog) << " in window " << c.inWindow;
    }
}

TEST(DownloadEnding, AFileShorterThanAnnouncedIsRemoved) {
    // Builds a download that finished without an engine failure, with a destination and a
    // response. Each case below changes one field.
    auto saved = [](std::optional<std::uint64_t> announced, std::uint64_t received,
                    std::string encoding = "") {
        return FinishedDownload{.failed = false,
                                .hasDestination = true,
                                .hasResponse = true,
                                .announcedLength = announced,
                                .contentEncoding = std::move(encoding),
                                .received = received};
    };
    struct Case {
        const char* name;
        FinishedDownload download;
        bool removed;
    };
    FinishedDownload failed = saved(100, 40);
    failed.failed = true;
    FinishedDownload notSaved = saved(100, 40);
    notSaved.hasDestination = false;
    FinishedDownload noResponse = saved(100, 40);
    noResponse.hasResponse = false;
    // Removal requires all of the following: no engine failure, a destination, a response, a known
    // announced length, and an encoding that is empty or `identity` in any case. Under those
    // conditions, receiving fewer bytes than announced, including none, removes the file. A `gzip`
    // body is never compared.
    const Case cases[] = {
        {"whole", saved(100, 100), false},
        {"cut short", saved(100, 40), true},
        {"nothing received", saved(100, 0), true},
        {"length unknown", saved(std::nullopt, 40), false},
        {"gzip: lengths not comparable", saved(100, 40, "gzip"), false},
        {"identity encoding compares", saved(100, 40, "IDENTITY"), true},
        {"engine reported the failure", failed, false},
        {"no destination chosen", notSaved, false},
        {"no response", noResponse, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(endedShort(c.download), c.removed) << c.name;
    }
}

TEST(DownloadEnding, TheSaveDialogStartsInTheDownloadFolder) {
    struct Case {
        const char* name;
        std::optional<std::string> configured;
        std::vector<std::string> folders;
        const char* folder;
    };
    const Case cases[] = {
        {"the desktop's setting",
         "/home/u/Téléchargements",
         {"/home/u/Téléchargements"},
         "/home/u/Téléchargements"},
        {"set but gone: Downloads", "/home/u/Gone", {"/home/u/Downloads"}, "/home/u/Downloads"},
        {"not set: Downloads", std::nullopt, {"/home/u/Downloads"}, "/home/u/Downloads"},
        {"set to nothing: Downloads", "", {"/home/u/Downloads"}, "/home/u/Downloads"},
        {"no download folder: home", std::nullopt, {}, "/home/u"},
    };
    for (const auto& c : cases) {
        // Only the paths listed for the case count as existing folders.
        auto isFolder = [&](const std::string& path) {
            return std::find(c.folders.begin(), c.folders.end(), path) != c.folders.end();
        };
        // The desktop's configured folder is used when it is non-empty and exists. Otherwise the
        // home folder's `Downloads` is used if it exists, and failing that the home folder itself.
        EXPECT_EQ(saveDialogFolder(c.configured, "/home/u", isFolder), c.folder) << c.name;
    }
}

} // namespace
} // namespace modaro::launcher
