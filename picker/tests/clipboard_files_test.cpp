/*
 * Tests the percent-encoding of paths, the two file-list formats, how a clipboard read picks among
 * offered targets and treats failures, the offer written on copy, and the choice of backend. A
 * fake fetch built from a map stands in for the clipboard and records every target it is asked
 * for.
 */
#include "picker/clipboard_files.hpp"
#include "picker/file_uris.hpp"

#include <gtest/gtest.h>
#include <map>

namespace modaro::picker {
namespace {

using Paths = std::vector<std::string>;

TEST(FileUris, EncodeAndDecodePaths) {
    // Space, '#' and non-ASCII UTF-8 bytes are percent-encoded, while '/' stays as it is.
    EXPECT_EQ(fileUriFromPath("/tmp/a dir/ü ñ #1.txt"),
              "file:///tmp/a%20dir/%C3%BC%20%C3%B1%20%231.txt");
    // '%' and '?' are encoded too, so a path can never read as an escape or a query.
    EXPECT_EQ(fileUriFromPath("/tmp/100%?x"), "file:///tmp/100%25%3Fx");
    struct Case {
        const char* uri;
        std::optional<std::string> path;
    };
    // Decoding accepts an empty host, localhost and any case of the scheme. It rejects other
    // hosts, bad or cut escapes, an encoded NUL and a query. An encoded slash decodes to a real
    // separator.
    const Case cases[] = {
        {"file:///tmp/a%20dir/%C3%BC%20%C3%B1%20%231.txt", "/tmp/a dir/ü ñ #1.txt"},
        {"file://localhost/tmp/b.jpg", "/tmp/b.jpg"},
        {"FILE:///tmp/b.jpg", "/tmp/b.jpg"},
        {"file:///tmp/a%2fb", "/tmp/a/b"},
        {"file://otherhost/tmp/b.jpg", std::nullopt},
        {"http://host/b.jpg", std::nullopt},
        {"file:///tmp/bad%zz", std::nullopt},
        {"file:///tmp/cut%2", std::nullopt},
        {"file:///tmp/nul%00", std::nullopt},
        {"file:///tmp/x?query", std::nullopt},
        {"file:", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(pathFromFileUri(c.uri), c.path) << c.uri;
    }
    EXPECT_EQ(absolutePath("c.jpg", "/home/me"), "/home/me/c.jpg");
    // The join does no normalising: '..' is kept as it stands.
    EXPECT_EQ(absolutePath("../c.jpg", "/"), "/../c.jpg");
    EXPECT_EQ(absolutePath("/abs.jpg", "/home/me"), "/abs.jpg");
}

TEST(FileUris, ListFormsRoundTrip) {
    const Paths paths{"/tmp/a dir/ü ñ #1.txt", "/tmp/b.jpg"};
    // text/uri-list ends every line with CRLF; the GNOME form begins with the action word and uses
    // LF, with none after the last line.
    EXPECT_EQ(uriListFromPaths(paths),
              "file:///tmp/a%20dir/%C3%BC%20%C3%B1%20%231.txt\r\nfile:///tmp/b.jpg\r\n");
    EXPECT_EQ(gnomeCopiedFilesFromPaths(paths),
              "copy\nfile:///tmp/a%20dir/%C3%BC%20%C3%B1%20%231.txt\nfile:///tmp/b.jpg");
    EXPECT_EQ(pathsFromUriList(uriListFromPaths(paths)), paths);
    EXPECT_EQ(pathsFromGnomeCopiedFiles(gnomeCopiedFilesFromPaths(paths)), paths);
    // Comments, blank lines and non-file URIs are skipped, bare LF separators are accepted, and
    // the order is kept.
    EXPECT_EQ(pathsFromUriList("# comment\r\nhttp://x/y\r\n\r\nfile:///b\nfile:///a"),
              (Paths{"/b", "/a"}));
    // One slash, localhost, and forms that name no local absolute path.
    EXPECT_EQ(pathsFromUriList("file:/tmp/one%20slash.jpg\r\nFILE:/up.jpg\r\n"
                               "file://localhost/c\r\nfile://server/d\r\nfile:rel\r\n"
                               "file:\r\nfile:/q?x=1\r\n"),
              (Paths{"/tmp/one slash.jpg", "/up.jpg", "/c"}));
    // 'cut' reads like 'copy', but a list without the action line is rejected as a whole rather
    // than read as empty.
    EXPECT_EQ(pathsFromGnomeCopiedFiles("cut\nfile:///a\nfile:///b\n"), (Paths{"/a", "/b"}));
    EXPECT_EQ(pathsFromGnomeCopiedFiles("file:///a\nfile:///b"), std::nullopt);
    EXPECT_EQ(pathsFromGnomeCopiedFiles(""), std::nullopt);
    EXPECT_EQ(plainTextFromPaths(paths), "/tmp/a dir/ü ñ #1.txt\n/tmp/b.jpg");
}

TEST(ClipboardPaths, AsksOnlyForOfferedTargetsAndFallsBack) {
    struct Case {
        const char* name;
        std::map<std::string, std::string> clipboard;
        Paths expected;
    };
    // text/uri-list is preferred, and the older GNOME list is used only when the URI list is
    // absent or names no file. Plain text is never read as paths.
    const Case cases[] = {
        {"uri list", {{"text/uri-list", "file:///a\r\nfile:///b\r\n"}}, {"/a", "/b"}},
        {"both: uri list wins",
         {{"text/uri-list", "file:///a\r\n"}, {"x-special/gnome-copied-files", "copy\nfile:///z"}},
         {"/a"}},
        {"only the older list", {{"x-special/gnome-copied-files", "copy\nfile:///z"}}, {"/z"}},
        {"uri list without files falls back",
         {{"text/uri-list", "http://x/\r\n"}, {"x-special/gnome-copied-files", "cut\nfile:///z"}},
         {"/z"}},
        {"only text", {{"UTF8_STRING", "file:///a"}}, {}},
        {"empty clipboard", {}, {}},
        {"malformed older list", {{"x-special/gnome-copied-files", "file:///z"}}, {}},
        {"one-slash uri", {{"text/uri-list", "file:/a/b.jpg\r\n"}}, {"/a/b.jpg"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> offered;
        for (const auto& [target, bytes] : c.clipboard) {
            offered.push_back(target);
        }
        std::vector<std::string> asked;
        auto fetch = [&](std::string_view target) {
            asked.emplace_back(target);
            auto found = c.clipboard.find(std::string(target));
            return found == c.clipboard.end() ? Fetched::refusal() : Fetched::of(found->second);
        };
        EXPECT_EQ(clipboardPaths(offered, fetch), std::optional(c.expected)) << c.name;
        // Every target fetched must have been among those offered.
        for (const auto& target : asked) {
            EXPECT_TRUE(c.clipboard.count(target)) << c.name << ": asked for " << target;
        }
    }
}

// A transfer that fails (owner stopped, killed or too slow) fails the read, whichever form
// it was; a refusal moves on to the next form.
TEST(ClipboardPaths, AFailedTransferIsNoEmptyClipboard) {
    const std::vector<std::string> both{"text/uri-list", "x-special/gnome-copied-files"};
    struct Case {
        const char* name;
        Fetched uriList;
        Fetched older;
        std::optional<Paths> expected;
    };
    // A failure ends the read with nothing, whereas refusals move on; when every form is refused,
    // the result is an empty list.
    const Case cases[] = {
        {"uri list fails", Fetched::failure(), Fetched::of("copy\nfile:///z"), std::nullopt},
        {"uri list refused, older list fails", Fetched::refusal(), Fetched::failure(),
         std::nullopt},
        {"uri list refused, older list served", Fetched::refusal(), Fetched::of("copy\nfile:///z"),
         Paths{"/z"}},
        {"both refused", Fetched::refusal(), Fetched::refusal(), Paths{}},
        {"uri list served, older list never asked", Fetched::of("file:///a"), Fetched::failure(),
         Paths{"/a"}},
    };
    for (const auto& c : cases) {
        auto fetch = [&](std::string_view target) {
            return target == "text/uri-list" ? c.uriList : c.older;
        };
        EXPECT_EQ(clipboardPaths(both, fetch), c.expected) << c.name;
    }
}

TEST(ClipboardOffer, ServesEveryFormOfTheSameFiles) {
    auto offer = fileClipboardOffer({"/tmp/a.jpg", "/tmp/b c.jpg"});
    std::map<std::string, std::string> byTarget(offer.begin(), offer.end());
    // The URI list comes first in the offer, and the plain-text form holds the raw paths, one per
    // line.
    EXPECT_EQ(offer.front().first, "text/uri-list");
    EXPECT_EQ(byTarget["text/uri-list"], "file:///tmp/a.jpg\r\nfile:///tmp/b%20c.jpg\r\n");
    EXPECT_EQ(byTarget["x-special/gnome-copied-files"],
              "copy\nfile:///tmp/a.jpg\nfile:///tmp/b%20c.jpg");
    EXPECT_EQ(byTarget["UTF8_STRING"], "/tmp/a.jpg\n/tmp/b c.jpg");
}

TEST(ClipboardBackend, PrefersAnXDisplay) {
    // An X display wins even alongside Wayland, and an empty DISPLAY counts as none.
    EXPECT_EQ(clipboardBackend(":0", std::nullopt), ClipboardBackend::x11);
    EXPECT_EQ(clipboardBackend(":0", "wayland-0"), ClipboardBackend::x11);
    EXPECT_EQ(clipboardBackend(std::nullopt, "wayland-0"), ClipboardBackend::wayland);
    EXPECT_EQ(clipboardBackend("", "wayland-0"), ClipboardBackend::wayland);
    EXPECT_EQ(clipboardBackend(std::nullopt, std::nullopt), ClipboardBackend::none);
}

} // namespace
} // namespace modaro::picker
