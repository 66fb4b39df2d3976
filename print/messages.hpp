#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace modaro::print {

enum class Language { english, chinese };

// The locale variables that name the user's preferred languages, as read from the
// environment (absent when unset).
struct LanguageEnvironment {
    std::optional<std::string> language;   // LANGUAGE: a colon-separated list
    std::optional<std::string> lcAll;      // LC_ALL
    std::optional<std::string> lcMessages; // LC_MESSAGES
    std::optional<std::string> lang;       // LANG
};

// The first of the user's preferred languages, or nothing when none is set (the C and
// POSIX locales name no language).
std::optional<std::string> firstPreferredLanguage(const LanguageEnvironment& environment);

// Chinese when the first preferred language begins with "zh", otherwise English.
Language messageLanguage(const LanguageEnvironment& environment);

// Every text the tool shows or writes. A message with a subject names a file or a page.
enum class MessageId {
    invalidArguments,
    mixedFileTypes,
    unreadableDocument,     // subject: file name
    unreadableDocumentPage, // subject: page number
    unreadablePhoto,        // subject: file name
    exactSizeNeedsDocument,
    paperRejected,
    undecodablePhoto, // subject: file name
    printFailed,      // subject: what the dialog's operation reported
    noPreviewer,
    noDisplay,
    photoJobTitle,
    documentJobTitle,
};

struct Message {
    MessageId id;
    std::string subject;
    bool operator==(const Message&) const = default;
};

std::string messageText(const Message& message, Language language);

// The progress window's line while pages are drawn: page `page` (from 1) of `count`.
std::string printingProgressText(int page, int count, Language language);

} // namespace modaro::print
