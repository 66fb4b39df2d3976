/*
 * Checks that text entries are read from a bundle's Info.json, that other values read as absent,
 * and where a bundle's folder and info file lie relative to its program.
 */
#include "common/bundle.hpp"

#include <gtest/gtest.h>

namespace modaro {
namespace {

TEST(InfoValue, ReadsTextEntriesAndTreatsEverythingElseAsAbsent) {
    const std::string info =
        R"({"CFBundleShortVersionString": "2.4.0", "CFBundleVersion": 17, "Empty": ""})";
    EXPECT_EQ(infoValueFromText(info, "CFBundleShortVersionString"), "2.4.0");
    // An empty string is a present value, distinct from an absent key.
    EXPECT_EQ(infoValueFromText(info, "Empty"), "");
    EXPECT_EQ(infoValueFromText(info, "CFBundleVersion"), std::nullopt) << "a number is not text";
    EXPECT_EQ(infoValueFromText(info, "Missing"), std::nullopt);
    // Text that is not JSON, or JSON whose top level is an array instead of an object, reads as
    // absent instead of failing.
    EXPECT_EQ(infoValueFromText("not json", "CFBundleVersion"), std::nullopt);
    EXPECT_EQ(infoValueFromText("[\"2.4.0\"]", "CFBundleVersion"), std::nullopt);
}

TEST(InfoValue, MissingFileReadsAsAbsent) {
    EXPECT_EQ(infoValue("/nonexistent/Info.json", "CFBundleVersion"), std::nullopt);
}

TEST(Bundle, IsTheParentOfTheProgramsFolder) {
    // The program's folder is bin, so the bundle folder is one level above it, with Info.json
    // inside its resources folder.
    auto bundle = Bundle::ofProgram("/opt/Modaro/bin/ModaroLauncher");
    EXPECT_EQ(bundle.folder, "/opt/Modaro");
    EXPECT_EQ(bundle.infoFile(), "/opt/Modaro/resources/Info.json");
}

} // namespace
} // namespace modaro
