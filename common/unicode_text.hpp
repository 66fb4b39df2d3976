#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace modaro {

// Unicode-aware text helpers over UTF-8, for core code that compares names typed by
// people (printer models, paper names). Invalid UTF-8 ends the text at the first bad byte.

// The text lowercased, with everything but letters and digits (of any script) removed:
// "Canon SELPHY CP-1500" → "canonselphycp1500".
std::string lowercaseLettersAndDigits(std::string_view text);

// The text case-folded for caseless comparison ("Straße" and "STRASSE" fold alike);
// the text unchanged when it cannot be folded.
std::string caseFolded(std::string_view text);

// The text as one line of valid UTF-8, for messages that name files: line feeds, carriage
// returns and tabs become \n, \r and \t, other control characters \xNN, C1 controls and
// the Unicode line and paragraph separators \uNNNN (\u0085, \u2028), and each byte that is
// not part of valid UTF-8 \xNN. Everything else, backslashes included, stays as it is.
std::string printableOneLine(std::string_view text);

// The text cut to at most maxCharacters characters (code points), the last of them
// an ellipsis "…" when anything was cut; never split inside a character. For text
// shown in a bounded place (a menu item, a dialog).
std::string shortenedText(std::string_view text, std::size_t maxCharacters);

} // namespace modaro
