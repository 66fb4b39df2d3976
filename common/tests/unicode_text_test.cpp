#include "common/unicode_text.hpp"

#include <gtest/gtest.h>

namespace modaro {
namespace {

TEST(UnicodeText, KeepsLettersAndDigitsOfAnyScriptLowercased) {
    EXPECT_EQ(lowercaseLettersAndDigits("Canon SELPHY CP-1500"), "canonselphycp1500");
    EXPECT_EQ(lowercaseLettersAndDigits("爱普生 L805（彩色）"), "爱普生l805彩色");
    EXPECT_EQ(lowercaseLettersAndDigits("ÉPSON"), "épson");
    // Invalid UTF-8 ends the text instead of reading past it.
    EXPECT_EQ(lowercaseLettersAndDigits(std::string_view("AB\xff"
                                                         "CD",
                                                         5)),
              "ab");
}

TEST(UnicodeText, CaseFoldingMatchesCaselessSpellings) {
    EXPECT_EQ(caseFolded("Straße"), caseFolded("STRASSE"));
    EXPECT_EQ(caseFolded("Photo Paper"), caseFolded("PHOTO paper"));
}

TEST(UnicodeText, ShortenedTextCutsWholeCharactersAndEndsWithAnEllipsis) {
    struct Case {
        std::string text;
        std::size_t limit;
        std::string shortened;
    };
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
