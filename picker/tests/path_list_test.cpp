/*
 * Checks the JSON path list. Parsing accepts exactly one array of strings; the list to write also
 * rejects an empty list, empty paths and paths holding NUL. Encoding escapes slashes and refuses
 * text that is not UTF-8.
 */
#include "picker/path_list.hpp"

#include <gtest/gtest.h>

namespace modaro::picker {
namespace {

using Paths = std::vector<std::string>;

TEST(PathList, ParsesOnlyAnArrayOfStrings) {
    struct Case {
        const char* text;
        std::optional<Paths> list;
        std::optional<Paths> toWrite;
    };
    // Escaped slashes and surrounding whitespace are accepted. An object, a bare string, a
    // trailing second value, a truncated array and invalid UTF-8 all fail to parse.
    const Case cases[] = {
        {R"(["/tmp/a.jpg","/tmp/b.jpg"])", Paths{"/tmp/a.jpg", "/tmp/b.jpg"},
         Paths{"/tmp/a.jpg", "/tmp/b.jpg"}},
        {" [ \"\\/tmp\\/a b.jpg\" ]\n", Paths{"/tmp/a b.jpg"}, Paths{"/tmp/a b.jpg"}},
        {"[]", Paths{}, std::nullopt},
        {R"({"paths":["/tmp/a.jpg"]})", std::nullopt, std::nullopt},
        {"/tmp/a.jpg", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
        {R"(["/tmp/a.jpg", 3])", std::nullopt, std::nullopt},
        {R"(["/tmp/a.jpg", null])", std::nullopt, std::nullopt},
        {R"(["/tmp/a.jpg", ["/tmp/b.jpg"]])", std::nullopt, std::nullopt},
        {R"(["/tmp/a.jpg"] ["/tmp/b.jpg"])", std::nullopt, std::nullopt},
        {R"(["/tmp/a.jpg")", std::nullopt, std::nullopt},
        {"\"/tmp/a.jpg\"", std::nullopt, std::nullopt},
        {R"(["relative/c.jpg"])", Paths{"relative/c.jpg"}, Paths{"relative/c.jpg"}},
        {R"([""])", Paths{""}, std::nullopt},
        {R"(["/tmp/a\u0000b"])", Paths{std::string("/tmp/a\0b", 8)}, std::nullopt},
        {"[\"/tmp/\xff\"]", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parsePathList(c.text), c.list) << c.text;
        EXPECT_EQ(parsePathsToWrite(c.text), c.toWrite) << c.text;
    }
}

TEST(PathList, EncodesCompactlyWithEscapedSlashes) {
    EXPECT_EQ(encodePathList({}), "[]");
    EXPECT_EQ(encodePathList({"/Volumes/CARD/DCIM/IMG_0001.JPG", "/Users/me/Pictures/look1.jpg"}),
              R"(["\/Volumes\/CARD\/DCIM\/IMG_0001.JPG","\/Users\/me\/Pictures\/look1.jpg"])");
    // Quotes and backslashes are escaped, slashes become "\/", and non-ASCII UTF-8 is written as
    // is.
    EXPECT_EQ(encodePathList({"/a \"q\"\\b/ü"}), "[\"\\/a \\\"q\\\"\\\\b\\/ü\"]");
    const Paths awkward{"/tmp/line\nbreak", "/tmp/ü ñ #1.txt", "/tmp/\\/"};
    // A line feed inside a path survives the round trip.
    EXPECT_EQ(parsePathList(*encodePathList(awkward)), awkward) << "round trip";
    EXPECT_EQ(encodePathList({"/tmp/\xff"}), std::nullopt) << "not UTF-8";
}

} // namespace
} // namespace modaro::picker
