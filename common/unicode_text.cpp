#include "common/unicode_text.hpp"

#include "common/gobject_ptr.hpp"

#include <glib.h>

namespace modaro {

std::string lowercaseLettersAndDigits(std::string_view text) {
    GCharPtr lower(g_utf8_strdown(text.data(), static_cast<gssize>(text.size())));
    std::string kept;
    for (const gchar* p = lower.get(); p && *p; p = g_utf8_next_char(p)) {
        const gunichar c = g_utf8_get_char_validated(p, -1);
        if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) {
            break;
        }
        if (g_unichar_isalnum(c)) {
            char buffer[6];
            kept.append(buffer, static_cast<std::size_t>(g_unichar_to_utf8(c, buffer)));
        }
    }
    return kept;
}

std::string caseFolded(std::string_view text) {
    GCharPtr folded(g_utf8_casefold(text.data(), static_cast<gssize>(text.size())));
    return folded ? std::string(folded.get()) : std::string(text);
}

std::string shortenedText(std::string_view text, std::size_t maxCharacters) {
    if (maxCharacters == 0) {
        return {};
    }
    // Where each character starts: every byte but a UTF-8 continuation byte.
    auto startsCharacter = [](char byte) {
        return (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
    };
    std::size_t characters = 0;
    std::size_t cut = std::string_view::npos;
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (!startsCharacter(text[at])) {
            continue;
        }
        if (characters == maxCharacters - 1) {
            cut = at;
        } else if (characters == maxCharacters) {
            return std::string(text.substr(0, cut)) + "\u2026";
        }
        ++characters;
    }
    return std::string(text);
}

} // namespace modaro
