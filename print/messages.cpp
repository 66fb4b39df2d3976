/*
 * Picks the message language from the locale variables and renders each message in Chinese or
 * English. firstPreferredLanguage reads LANGUAGE's colon-separated list first, then the first set
 * variable among LC_ALL, LC_MESSAGES and LANG. messageLanguage chooses Chinese only when that
 * result starts with zh. messageText turns a message id and its subject into one sentence, and
 * printingProgressText builds the progress line.
 */
#include "print/messages.hpp"

#include "common/unicode_text.hpp"

namespace modaro::print {
namespace {

// C and POSIX, alone or with a codeset such as C.UTF-8, name no language; neither does an empty or
// absent value.
std::optional<std::string> languageOf(const std::optional<std::string>& value) {
    if (!value || value->empty() || *value == "C" || *value == "POSIX" ||
        value->starts_with("C.") || value->starts_with("POSIX.")) {
        return std::nullopt;
    }
    return value;
}

// A system's description without its own full stop or trailing spaces, to end the
// sentence it is put in.
std::string withoutFinalStop(std::string text) {
    // Repeated, so "Out of paper. " becomes "Out of paper".
    while (!text.empty() && (text.back() == '.' || text.back() == ' ')) {
        text.pop_back();
    }
    // The ideographic full stop takes several bytes in UTF-8, so it is removed by its byte length,
    // and only once.
    if (text.ends_with("。")) {
        text.resize(text.size() - std::string_view("。").size());
    }
    return text;
}

std::string printFailedText(const std::string& reason, bool zh) {
    const std::string stated = withoutFinalStop(reason);
    if (zh) {
        // When nothing is left of the reason after trimming, the message names no cause, e.g.
        // "Printing failed. Check the printer or the target file and try again."
        return (stated.empty() ? std::string("打印失败") : "打印失败：" + stated) +
               "。请检查打印机或目标文件后重试。";
    }
    return (stated.empty() ? std::string("Printing failed") : "Printing failed: " + stated) +
           ". Check the printer or the target file and try again.";
}

} // namespace

std::optional<std::string> firstPreferredLanguage(const LanguageEnvironment& environment) {
    if (environment.language) {
        // LANGUAGE lists languages in order of preference; empty entries are skipped.
        const std::string& list = *environment.language;
        std::size_t start = 0;
        // Using <= lets the last entry, which has no colon after it, be read; e.g. "C::zh_CN:en"
        // skips C and the empty entry and returns zh_CN.
        while (start <= list.size()) {
            const std::size_t end = std::min(list.find(':', start), list.size());
            if (auto first = languageOf(list.substr(start, end - start))) {
                return first;
            }
            // Steps past the colon; after the last entry, start exceeds the size and the loop
            // ends.
            start = end + 1;
        }
    }
    // Reached when LANGUAGE is absent or names no language; a variable set to the empty string
    // counts as unset. E.g. LC_ALL=C with LANG=zh_CN.UTF-8 gives nothing, so the messages are in
    // English.
    for (const auto* value : {&environment.lcAll, &environment.lcMessages, &environment.lang}) {
        if (value->has_value() && !(*value)->empty()) {
            // The first variable that is set decides, even when it names no language.
            return languageOf(*value);
        }
    }
    return std::nullopt;
}

Language messageLanguage(const LanguageEnvironment& environment) {
    const auto first = firstPreferredLanguage(environment);
    // zh_CN, zh_TW.UTF-8 and a bare zh all give Chinese; anything else, including no language at
    // all, gives English.
    return first && first->starts_with("zh") ? Language::chinese : Language::english;
}

std::string messageText(const Message& message, Language language) {
    const bool zh = language == Language::chinese;
    // Subjects are file names and system texts: the message stays one line of UTF-8.
    const std::string subject = printableOneLine(message.subject);
    switch (message.id) {
    case MessageId::invalidArguments:
        return zh ? "请选择有效的纸张并提供打印文件。"
                  : "Choose a paper size and provide a file to print.";
    case MessageId::mixedFileTypes:
        return zh ? "一次请选择一批 JPG 照片或 PDF 文稿。"
                  : "Choose JPG photos or PDF documents for a single print job.";
    case MessageId::unreadableDocument:
        return zh ? "无法读取打印文稿：" + subject : "Could not read " + subject + ".";
    case MessageId::unreadableDocumentPage:
        return zh ? "无法读取打印文稿的第 " + subject + " 页。"
                  : "Could not read page " + subject + ".";
    case MessageId::unreadablePhoto:
        return zh ? "无法读取打印照片：" + subject : "Could not read the photo " + subject + ".";
    case MessageId::exactSizeNeedsDocument:
        return zh ? "请选择用于实际尺寸打印的 PDF 文稿。"
                  : "Choose a PDF document to print at actual size.";
    case MessageId::paperRejected:
        return zh ? "所选打印机未接受打印稿的纸张尺寸或方向。请选择匹配纸张，或导出 PDF "
                    "后按实际大小打印。"
                  : "The printer rejected the paper size or orientation. Choose matching paper "
                    "or print the exported PDF at actual size.";
    case MessageId::undecodablePhoto:
        return zh ? "无法解码打印照片：" + subject : "Could not decode the photo " + subject + ".";
    case MessageId::printFailed:
        return printFailedText(subject, zh);
    case MessageId::noPreviewer:
        return zh ? "没有可显示打印预览的程序。请直接打印，或打印到文件后查看该 PDF。"
                  : "No program to show the print preview is installed. Print, or print to a "
                    "file and open that PDF.";
    case MessageId::noDisplay:
        return zh ? "无法打开显示器，不能显示打印对话框。请在桌面会话中运行。"
                  : "Could not open a display for the print dialog. Run the tool in a desktop "
                    "session.";
    case MessageId::photoJobTitle:
        return zh ? "衣境 · 照片打印" : "Modaro · Print photos";
    case MessageId::documentJobTitle:
        return zh ? "衣境 · 文稿打印" : "Modaro · Print documents";
    }
    // Reached only for an id outside the listed cases, and gives an empty text.
    return {};
}

// page is shown exactly as given, so callers pass a number counted from 1.
std::string printingProgressText(int page, int count, Language language) {
    const std::string n = std::to_string(page);
    const std::string m = std::to_string(count);
    return language == Language::chinese ? "正在打印第 " + n + " 页，共 " + m + " 页"
                                         : "Printing " + n + " of " + m;
}

} // namespace modaro::print
