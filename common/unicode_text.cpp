/*
 * Implements the UTF-8 helpers with GLib's Unicode functions. Lowercasing and case folding come
 * from GLib, while printableOneLine and shortenedText walk the bytes themselves. GLib's
 * allocations are freed through GCharPtr, and each result is a new std::string.
 */
#include "common/unicode_text.hpp"

#include "common/gobject_ptr.hpp"

#include <algorithm>
#include <cstdio>
#include <glib.h>

namespace modaro {

std::string lowercaseLettersAndDigits(std::string_view text) {
    // The explicit length lets the view end without a NUL terminator.
    GCharPtr lower(g_utf8_strdown(text.data(), static_cast<gssize>(text.size())));
    std::string kept;
    for (const gchar* p = lower.get(); p && *p; p = g_utf8_next_char(p)) {
        // Validating each character is what stops the walk at the first bad sequence: -1 marks an
        // invalid sequence and -2 an incomplete one.
        const gunichar c = g_utf8_get_char_validated(p, -1);
        if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) {
            break;
        }
        if (g_unichar_isalnum(c)) {
            // Six bytes is the most g_unichar_to_utf8 writes; it returns the count written and
            // adds no terminator.
            char buffer[6];
            kept.append(buffer, static_cast<std::size_t>(g_unichar_to_utf8(c, buffer)));
        }
    }
    return kept;
}

std::string caseFolded(std::string_view text) {
    GCharPtr folded(g_utf8_casefold(text.data(), static_cast<gssize>(text.size())));
    // When folding gives null, the input is returned as it came.
    return folded ? std::string(folded.get()) : std::string(text);
}

namespace {

// Two uppercase hex digits follow \x: byte 0xE9 becomes "\xE9".
void appendByteEscape(std::string& out, unsigned char byte) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    out += "\\x";
    out += kHex[byte >> 4];
    out += kHex[byte & 0xF];
}

} // namespace

std::string printableOneLine(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        const auto byte = static_cast<unsigned char>(text[at]);
        // ASCII goes one byte at a time. The three common controls get C escapes, other controls
        // below 0x20 and DEL get \xNN, and everything else is copied.
        if (byte < 0x80) {
            switch (byte) {
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (byte < 0x20 || byte == 0x7F) {
                    appendByteEscape(out, byte);
                } else {
                    out += char(byte);
                }
            }
            ++at;
            continue;
        }
        // At most four bytes are offered, the longest UTF-8 sequence, and never past the end. A
        // sequence cut off at the end therefore fails validation, and its bytes are escaped one at
        // a time: "\xe7\x85" at the end becomes \xE7\x85.
        const gssize left = gssize(std::min<std::size_t>(text.size() - at, 4));
        const gunichar c = g_utf8_get_char_validated(text.data() + at, left);
        if (c == gunichar(-1) || c == gunichar(-2)) {
            appendByteEscape(out, byte);
            ++at;
            continue;
        }
        // The lead byte's table entry gives the length of the sequence just validated.
        const std::size_t length = std::size_t(g_utf8_skip[byte]);
        if ((c >= 0x80 && c <= 0x9F) || c == 0x2028 || c == 0x2029) {
            char escaped[16];
            std::snprintf(escaped, sizeof escaped, "\\u%04X", unsigned(c));
            out += escaped;
        } else {
            out.append(text.substr(at, length));
        }
        at += length;
    }
    return out;
}

std::string shortenedText(std::string_view text, std::size_t maxCharacters) {
    if (maxCharacters == 0) {
        return {};
    }
    // Where each character starts: every byte but a UTF-8 continuation byte.
    auto startsCharacter = [](char byte) {
        // Continuation bytes have the form 10xxxxxx; every other byte starts a code point. No
        // validation is done here.
        return (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
    };
    std::size_t characters = 0;
    std::size_t cut = std::string_view::npos;
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (!startsCharacter(text[at])) {
            continue;
        }
        // The start of the character numbered maxCharacters − 1 is remembered as the cut. The text
        // is cut there, and the ellipsis takes the last place, only if one more character follows.
        // For "abcd" at 3, the cut lands at 'c' and 'd' triggers "ab…". Text of exactly
        // maxCharacters never reaches the second branch and is returned whole.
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
