/*
 * Table-driven tests for parsing the command line, plus checks of refusalBeforeDisplay and
 * lowercaseExtension. Each Case gives either the expected error id or the expected batch and
 * flags. The parameterised test stops early when the wrong variant alternative comes back.
 */
#include "print/print_job.hpp"

#include <gtest/gtest.h>

namespace modaro::print {
namespace {

// When error is set, parsing must fail with that id, and the remaining fields are not checked.
struct Case {
    std::vector<std::string> arguments;
    std::optional<MessageId> error;
    BatchKind batch = BatchKind::photo;
    bool exactSize = false;
    bool documentJob = false;
};

class CommandLineTest : public testing::TestWithParam<Case> {};

TEST_P(CommandLineTest, ChecksAndClassifies) {
    const Case& c = GetParam();
    const auto parsed = parseCommandLine(c.arguments);
    if (c.error) {
        ASSERT_TRUE(std::holds_alternative<Message>(parsed));
        EXPECT_EQ(std::get<Message>(parsed).id, *c.error);
        return;
    }
    ASSERT_TRUE(std::holds_alternative<PrintJob>(parsed));
    const auto& job = std::get<PrintJob>(parsed);
    // A successful parse keeps the paper name verbatim and every file after it, in order.
    EXPECT_EQ(job.paperName, c.arguments.front());
    EXPECT_EQ(job.files, std::vector<std::string>(c.arguments.begin() + 1, c.arguments.end()));
    EXPECT_EQ(job.batch, c.batch);
    EXPECT_EQ(job.isExactSize(), c.exactSize);
    EXPECT_EQ(job.isDocumentJob(), c.documentJob);
}

// The cases cover too few arguments, case-sensitive paper names, mixed-case extensions, a dot
// inside a directory name, and last components without a pdf or jpg extension ("pdf", "a.pdf.txt",
// "folder.jpg/photo"). "100x148" with a PDF is exact size but not a document job.
INSTANTIATE_TEST_SUITE_P(
    Examples, CommandLineTest,
    testing::Values(
        Case{{}, MessageId::invalidArguments}, Case{{"A4"}, MessageId::invalidArguments},
        Case{{"a4", "photo.jpg"}, MessageId::invalidArguments},
        Case{{"Letter", "photo.jpg"}, MessageId::invalidArguments},
        Case{{"exactpdf", "a.pdf"}, MessageId::invalidArguments},
        Case{{"100x148", "a.JPG", "b.jpeg"}, std::nullopt, BatchKind::photo, true, false},
        Case{{"A6", "dir.v2/a.Jpeg"}, std::nullopt, BatchKind::photo, false, false},
        Case{{"A4", "a.pdf", "b.PDF"}, std::nullopt, BatchKind::pdf, false, true},
        Case{{"100x148", "a.pdf"}, std::nullopt, BatchKind::pdf, true, false},
        Case{{"ExactPDF", "a.pdf"}, std::nullopt, BatchKind::pdf, true, true},
        // Only extensions count: a photo batch may name ExactPDF; it is refused once read.
        Case{{"ExactPDF", "a.jpg"}, std::nullopt, BatchKind::photo, true, false},
        Case{{"A4", "a.pdf", "b.jpg"}, MessageId::mixedFileTypes},
        Case{{"A4", "a.png"}, MessageId::mixedFileTypes},
        Case{{"A4", "pdf"}, MessageId::mixedFileTypes},
        Case{{"A4", "a.pdf.txt"}, MessageId::mixedFileTypes},
        Case{{"A4", "folder.jpg/photo"}, MessageId::mixedFileTypes}));

TEST(RefusalBeforeDisplayTest, OnlyPhotosAtActualSizeAreRefused) {
    struct Refusal {
        std::vector<std::string> arguments;
        bool refused;
    };
    // Only the photo batch on ExactPDF is refused. "100x148" and "A3" are in the paper table, and
    // a PDF batch is never refused.
    for (const auto& c : std::vector<Refusal>{{{"ExactPDF", "a.jpg"}, true},
                                              {{"ExactPDF", "a.pdf"}, false},
                                              {{"100x148", "a.jpg"}, false},
                                              {{"A3", "a.jpeg", "b.JPG"}, false}}) {
        // std::get throws if parsing fails, so every argument list here must be a valid command
        // line.
        const auto job = std::get<PrintJob>(parseCommandLine(c.arguments));
        const auto refusal = refusalBeforeDisplay(job);
        EXPECT_EQ(refusal.has_value(), c.refused) << c.arguments.front() << " " << c.arguments[1];
        if (refusal) {
            EXPECT_EQ(refusal->id, MessageId::exactSizeNeedsDocument);
        }
    }
}

TEST(LowercaseExtensionTest, TakesThePartAfterTheLastDotOfTheLastComponent) {
    // The dot in the directory "b.c" is ignored because only the last component is searched.
    EXPECT_EQ(lowercaseExtension("/a/b.c/photo.JPG"), "jpg");
    EXPECT_EQ(lowercaseExtension("/a/b.c/photo"), "");
    EXPECT_EQ(lowercaseExtension("archive.tar.GZ"), "gz");
    EXPECT_EQ(lowercaseExtension("name."), "");
}

} // namespace
} // namespace modaro::print
