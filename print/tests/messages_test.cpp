/*
 * Checks how the message language is picked from locale variables and what every message reads in
 * each language. messageLanguage takes the four optional fields of a LanguageEnvironment and
 * returns a Language. messageText renders a Message, an id with an optional argument, in a given
 * Language, and printingProgressText renders a page count. The tests only compare returned values,
 * so they set no environment of their own.
 */
#include "print/messages.hpp"

#include <gtest/gtest.h>

namespace modaro::print {
namespace {

// The cases fix the precedence. With nothing set the result is English. The first non-empty entry
// of the language list beats lang, and an empty list or an empty leading entry is skipped, so
// ":zh_CN" gives Chinese. lcAll and lcMessages outrank lang, and a C or POSIX locale counts as
// English even when lang names Chinese.
TEST(MessageLanguageTest, FollowsTheFirstPreferredLanguage) {
    struct Case {
        LanguageEnvironment environment;
        Language expected;
    };
    const std::vector<Case> cases = {
        {{}, Language::english},
        {{.lang = "zh_CN.UTF-8"}, Language::chinese},
        {{.lang = "zh_TW.UTF-8"}, Language::chinese},
        {{.lang = "en_US.UTF-8"}, Language::english},
        {{.language = "zh_CN:en_US", .lang = "en_US.UTF-8"}, Language::chinese},
        {{.language = "en_US:zh_CN", .lang = "zh_CN.UTF-8"}, Language::english},
        {{.language = ":zh_CN"}, Language::chinese},
        {{.language = "", .lang = "zh_CN.UTF-8"}, Language::chinese},
        {{.lcAll = "en_GB.UTF-8", .lang = "zh_CN.UTF-8"}, Language::english},
        {{.lcMessages = "zh_HK", .lang = "en_US"}, Language::chinese},
        {{.lcAll = "C.UTF-8", .lang = "zh_CN.UTF-8"}, Language::english},
        {{.lang = "POSIX"}, Language::english},
        // "zh" must begin the name; a language that merely contains it is not Chinese.
        {{.lang = "ezh_XX"}, Language::english},
    };
    for (const auto& c : cases) {
        // A case has no name of its own, so the failure text lists all four fields, with "-" for
        // an unset one.
        EXPECT_EQ(messageLanguage(c.environment), c.expected)
            << c.environment.language.value_or("-") << " " << c.environment.lcAll.value_or("-")
            << " " << c.environment.lcMessages.value_or("-") << " "
            << c.environment.lang.value_or("-");
    }
}

// The argument is inserted as given, spaces included. For printFailed, the argument's own closing
// full stop is not doubled: "...denied." ends the English clause once and turns into the Chinese
// full stop in the Chinese text. An empty argument drops the colon and the detail altogether.
TEST(MessageTextTest, EveryMessageInBothLanguages) {
    struct Case {
        Message message;
        std::string chinese;
        std::string english;
    };
    const std::vector<Case> cases = {
        {{MessageId::invalidArguments, {}},
         "请选择有效的纸张并提供打印文件。",
         "Choose a paper size and provide a file to print."},
        {{MessageId::mixedFileTypes, {}},
         "一次请选择一批 JPG 照片或 PDF 文稿。",
         "Choose JPG photos or PDF documents for a single print job."},
        {{MessageId::unreadableDocument, "a b.pdf"},
         "无法读取打印文稿：a b.pdf",
         "Could not read a b.pdf."},
        {{MessageId::unreadableDocumentPage, "3"},
         "无法读取打印文稿的第 3 页。",
         "Could not read page 3."},
        {{MessageId::unreadablePhoto, "x.jpg"},
         "无法读取打印照片：x.jpg",
         "Could not read the photo x.jpg."},
        {{MessageId::exactSizeNeedsDocument, {}},
         "请选择用于实际尺寸打印的 PDF 文稿。",
         "Choose a PDF document to print at actual size."},
        {{MessageId::paperRejected, {}},
         "所选打印机未接受打印稿的纸张尺寸或方向。请选择匹配纸张，或导出 PDF 后按实际大小打印。",
         "The printer rejected the paper size or orientation. Choose matching paper or print the "
         "exported PDF at actual size."},
        {{MessageId::undecodablePhoto, "x.jpg"},
         "无法解码打印照片：x.jpg",
         "Could not decode the photo x.jpg."},
        {{MessageId::printFailed, "Error opening file output.pdf: Permission denied."},
         "打印失败：Error opening file output.pdf: Permission "
         "denied。请检查打印机或目标文件后重试。",
         "Printing failed: Error opening file output.pdf: Permission denied. Check the printer or "
         "the target file and try again."},
        {{MessageId::printFailed, ""},
         "打印失败。请检查打印机或目标文件后重试。",
         "Printing failed. Check the printer or the target file and try again."},
        {{MessageId::noPreviewer, {}},
         "没有可显示打印预览的程序。请直接打印，或打印到文件后查看该 PDF。",
         "No program to show the print preview is installed. Print, or print to a file and open "
         "that PDF."},
        // File names with line breaks or bytes that are not UTF-8 stay one line of UTF-8.
        {{MessageId::unreadablePhoto, "new\nline.jpg"},
         "无法读取打印照片：new\\nline.jpg",
         "Could not read the photo new\\nline.jpg."},
        {{MessageId::undecodablePhoto, "caf\xe9.jpg"},
         "无法解码打印照片：caf\\xE9.jpg",
         "Could not decode the photo caf\\xE9.jpg."},
        {{MessageId::photoJobTitle, {}}, "衣境 · 照片打印", "Modaro · Print photos"},
        {{MessageId::documentJobTitle, {}}, "衣境 · 文稿打印", "Modaro · Print documents"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(messageText(c.message, Language::chinese), c.chinese);
        EXPECT_EQ(messageText(c.message, Language::english), c.english);
    }
}

// The first argument is the page being printed and the second is the total, so 70 and 120 read as
// page 70 of 120.
TEST(MessageTextTest, ProgressNamesThePageAndTheTotal) {
    EXPECT_EQ(printingProgressText(70, 120, Language::english), "Printing 70 of 120");
    EXPECT_EQ(printingProgressText(1, 1, Language::chinese), "正在打印第 1 页，共 1 页");
}

} // namespace
} // namespace modaro::print
