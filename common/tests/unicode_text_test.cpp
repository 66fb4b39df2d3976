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

} // namespace
} // namespace modaro
