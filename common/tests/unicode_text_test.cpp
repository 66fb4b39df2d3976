/*
 * Checks the UTF-8 helpers: reducing text to lowercase letters and digits of any script, caseless
 * folding, escaping to one printable line, and shortening by code points with an ellipsis.
 */
#include "common/unicode_text.hpp"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace modaro {
namespace {

TEST(UnicodeText, KeepsLettersAndDigitsOfAnyScriptLowercased) {
    EXPECT_EQ(lowercaseLettersAndDigits("Canon SELPHY CP-1500"), "canonselphycp1500");
    // Full-width parentheses are punctuation and are dropped, while ideographs count as letters
    // and are kept.
    EXPECT_EQ(lowercaseLettersAndDigits("爱普生 L805（彩色）"), "爱普生l805彩色");
    EXPECT_EQ(lowercaseLettersAndDigits("ÉPSON"), "épson");
    // Invalid UTF-8 ends the text instead of reading past it.
    EXPECT_EQ(lowercaseLettersAndDigits(std::string_view("AB\xff"
                                                         "CD",
                                                         5)),
              "ab");
}

TEST(UnicodeText, CaseFoldingMatchesCaselessSpellings) {
    // Folding turns ß into ss, so both spellings fold to the same text.
    EXPECT_EQ(caseFolded("Straße"), caseFolded("STRASSE"));
    EXPECT_EQ(caseFolded("Photo Paper"), caseFolded("PHOTO paper"));
}

TEST(UnicodeText, OneLineOfValidUtf8) {
    using namespace std::string_literals;
    struct Case {
        std::string text;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"photo 1.jpg", "photo 1.jpg"},
        {"照片 (1).jpg", "照片 (1).jpg"},
        {"new\nline.jpg", "new\\nline.jpg"},
        {"a\r\tb", "a\\r\\tb"},
        {"bell\a esc\x1b del\x7f", "bell\\x07 esc\\x1B del\\x7F"},
        {"nul\0end"s, "nul\\x00end"},
        {"Latin-1 caf\xe9"
         ".jpg",
         "Latin-1 caf\\xE9.jpg"},
        {"cut \xe7\x85", "cut \\xE7\\x85"}, // a sequence broken off
        {"overlong \xc0\xaf", "overlong \\xC0\\xAF"},
        {"surrogate \xed\xa0\x80", "surrogate \\xED\\xA0\\x80"},
        {"next\xc2\x85"
         "line",
         "next\\u0085line"}, // C1 line break
        {"sep\xe2\x80\xa8"
         "arator",
         "sep\\u2028arator"},
        {"back\\slash", "back\\slash"},
    };
    for (const auto& c : cases) {
        const std::string line = printableOneLine(c.text);
        EXPECT_EQ(line, c.expected) << c.expected;
        // No result may hold a raw line feed, whatever the input.
        EXPECT_EQ(line.find('\n'), std::string::npos);
    }
}

TEST(UnicodeText, ShortenedTextCutsWholeCharactersAndEndsWithAnEllipsis) {
    struct Case {
        std::string text;
        std::size_t limit;
        std::string shortened;
    };
    // Limits count code points: "abcd" at 3 keeps two letters plus the ellipsis, and "春季新款" fits 4
    // exactly and is kept whole. Four-byte emoji are never split, and a limit of 0 gives empty
    // text.
    const Case cases[] = {
        {"abc", 3, "abc"},
        {"abcd", 3, "ab\u2026"},
        {"春季新款外套", 4, "春季新\u2026"},
        {"春季新款", 4, "春季新款"},
        {"a😀😀😀", 3, "a😀\u2026"},
        {"", 5, ""},
        {"abc", 0, ""},
        {std::string(5000, 'x'), 60, std::string(59, 'x') + "\u2026"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(shortenedText(c.text, c.limit), c.shortened) << c.text.substr(0, 20);
    }
}

} // namespace
} // namespace modaro
