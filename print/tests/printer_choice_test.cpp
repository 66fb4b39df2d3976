/*
 * Checks how a printer is picked for a job. matches tests one printer text against a model word,
 * and naturalLess orders names. matchingPrinter searches an InstalledPrinters list for a word.
 * choosePrinter prefers a remembered printer and otherwise searches by the job's kind, and
 * preferenceKey gives the setting each kind is remembered under.
 */
#include "print/printer_choice.hpp"

#include <algorithm>
#include <gtest/gtest.h>

namespace modaro::print {
namespace {

// The model word alone is not enough: the maker's name must be in the text too. Both are compared
// ignoring case and skipping separators, non-ASCII ones included, so a hyphenated model number
// still matches. The word may begin a longer run of letters and digits, and an empty text never
// matches.
TEST(MatchesTest, NeedsTheMakerAndTheModelWordInLettersAndDigits) {
    struct Case {
        const char* text;
        const char* word;
        bool expected;
    };
    const std::vector<Case> cases = {
        {"Canon SELPHY 2", "selphy", true},
        {"CANON_Selphy-2", "selphy", true},
        {"Canon_SELPHY_CP1500", "selphy", true},
        {"Selphy 2", "selphy", false},
        {"Canon PIXMA", "selphy", false},
        {"Canon TR150 series", "tr150", true},
        {"Canon TR-150", "tr150", true},
        {"Canon TR1500", "tr150", true},
        {"Canon SELPHY CP1300 - CUPS+Gutenprint v5.3.4", "selphy", true},
        {"Canon SELPHY", "tr150", false},
        {"佳能 Canon・SELPHY（照片）", "selphy", true},
        {"", "selphy", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(matches(c.text, c.word), c.expected) << c.text << " / " << c.word;
    }
}

TEST(NaturalOrderTest, DigitsByValueCaseIgnored) {
    std::vector<std::string> names = {"Office10",        "canon selphy 20", "Office2",
                                      "Canon SELPHY 3",  "office1",         "Canon_TR150_series",
                                      "Canon SELPHY 003"};
    // Digit runs compare by value, so 3 and 003 are equal and 20 follows 3. stable_sort keeps
    // equal names in their input order, which the expected list relies on to put 3 before 003.
    std::stable_sort(names.begin(), names.end(),
                     [](const auto& a, const auto& b) { return naturalLess(a, b); });
    EXPECT_EQ(names,
              (std::vector<std::string>{"Canon SELPHY 3", "Canon SELPHY 003", "canon selphy 20",
                                        "Canon_TR150_series", "office1", "Office2", "Office10"}));
    // Names that differ only in case compare equal in both directions, and a name that is a prefix
    // of another sorts first.
    EXPECT_FALSE(naturalLess("Canon SELPHY 3", "canon selphy 3"));
    EXPECT_FALSE(naturalLess("canon selphy 3", "Canon SELPHY 3"));
    EXPECT_TRUE(naturalLess("Canon", "Canon 1"));
}

InstalledPrinters printers(std::vector<PrinterInfo> list, std::optional<std::string> byDefault) {
    return {std::move(list), std::move(byDefault)};
}

// A word found in either the second or the third string of a PrinterInfo counts as a match, and
// only the first string, the name, is returned. A matching default printer wins. Otherwise the
// first match in natural order wins, so the printer ending in 3 beats the one ending in 20
// whatever the list order.
TEST(MatchingPrinterTest, DefaultFirstThenNaturalOrder) {
    const PrinterInfo office{"Office", "Office printer", "Generic PDF"};
    const PrinterInfo selphy20{"Canon_SELPHY_20", "Canon SELPHY 20", ""};
    const PrinterInfo selphy3{"Canon_SELPHY_3", "Canon SELPHY 3", ""};
    const PrinterInfo byModel{"Desk", "Desk", "Canon TR150 series"};
    struct Case {
        const char* what;
        InstalledPrinters installed;
        const char* word;
        std::optional<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"default matches", printers({selphy3, selphy20, office}, "Canon_SELPHY_20"), "selphy",
         "Canon_SELPHY_20"},
        {"office default", printers({selphy20, office, selphy3}, "Office"), "selphy",
         "Canon_SELPHY_3"},
        {"no default", printers({selphy20, selphy3}, std::nullopt), "selphy", "Canon_SELPHY_3"},
        {"make and model only", printers({office, byModel}, "Office"), "tr150", "Desk"},
        {"description only", printers({{"q1", "Canon SELPHY CP1500", "Gutenprint"}}, std::nullopt),
         "selphy", "q1"},
        {"nothing matches", printers({office, selphy3}, "Office"), "tr150", std::nullopt},
        {"no printers", printers({}, std::nullopt), "selphy", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto found = matchingPrinter(c.installed, c.word);
        EXPECT_EQ(found ? std::optional<std::string>(found->name) : std::nullopt, c.expected)
            << c.what;
    }
}

// An installed remembered printer is returned whatever the job kind. A remembered name that is not
// installed, or is empty, is ignored, and the search runs with the kind's word. The default
// printer here matches neither word.
TEST(ChoosePrinterTest, RememberedPrinterWinsWhileInstalled) {
    const auto installed = printers({{"Office", "", "Generic PDF"},
                                     {"Canon_SELPHY_CP1500", "Canon SELPHY CP1500", ""},
                                     {"Canon_TR150_series", "Canon TR150 series", ""}},
                                    "Office");
    struct Case {
        JobKind kind;
        std::optional<std::string> remembered;
        std::optional<std::string> expected;
    };
    const std::vector<Case> cases = {
        {JobKind::photo, std::nullopt, "Canon_SELPHY_CP1500"},
        {JobKind::document, std::nullopt, "Canon_TR150_series"},
        {JobKind::photo, "Office", "Office"},
        {JobKind::document, "Canon_SELPHY_CP1500", "Canon_SELPHY_CP1500"},
        // A stale name is ignored and the Canon search runs.
        {JobKind::photo, "Old_SELPHY", "Canon_SELPHY_CP1500"},
        {JobKind::photo, "", "Canon_SELPHY_CP1500"},
    };
    for (const auto& c : cases) {
        const auto chosen = choosePrinter(c.kind, c.remembered, installed);
        EXPECT_EQ(chosen ? std::optional<std::string>(chosen->name) : std::nullopt, c.expected)
            << c.remembered.value_or("(none)");
    }
    // With the remembered printer gone and no match, the result is empty rather than the default
    // printer.
    EXPECT_FALSE(choosePrinter(JobKind::photo, "Gone", printers({{"Office", "", ""}}, "Office")));
    EXPECT_EQ(preferenceKey(JobKind::photo), "PhotoPrinter");
    EXPECT_EQ(preferenceKey(JobKind::document), "DocumentPrinter");
}

} // namespace
} // namespace modaro::print
