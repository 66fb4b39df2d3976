/*
 * Picks the printer for a job among the installed queues. matches reduces a text to lower-case
 * letters and digits, then requires both the fixed maker word and the job's model word.
 * choosePrinter prefers a remembered queue name that is still installed. Otherwise matchingPrinter
 * tries the default printer, then scans a copy of the list sorted with naturalLess, in which runs
 * of digits compare by value.
 */
#include "print/printer_choice.hpp"

#include "common/unicode_text.hpp"

#include <algorithm>

namespace modaro::print {
namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Compares two runs of digits by value: without leading zeros, the longer is larger.
int compareNumbers(std::string_view a, std::string_view b) {
    const auto trim = [](std::string_view digits) {
        const auto first = digits.find_first_not_of('0');
        // An all-zero or empty run trims to empty, so "0" equals "00", and "007" equals "7".
        return first == std::string_view::npos ? std::string_view{} : digits.substr(first);
    };
    a = trim(a);
    b = trim(b);
    // After trimming, runs of equal length compare lexically, which for digits matches numeric
    // order; "12" against "9" is decided by length and gives 1.
    if (a.size() != b.size()) {
        return a.size() < b.size() ? -1 : 1;
    }
    return a.compare(b) < 0 ? -1 : (a.compare(b) > 0 ? 1 : 0);
}

bool anyMatches(const PrinterInfo& printer, std::string_view word) {
    return matches(printer.name, word) || matches(printer.description, word) ||
           matches(printer.makeAndModel, word);
}

} // namespace

std::string_view preferenceKey(JobKind kind) {
    return kind == JobKind::document ? "DocumentPrinter" : "PhotoPrinter";
}

std::string_view modelWord(JobKind kind) {
    return kind == JobKind::document ? "tr150" : "selphy";
}

bool matches(std::string_view text, std::string_view modelWord) {
    const std::string reduced = lowercaseLettersAndDigits(text);
    return reduced.find("canon") != std::string::npos &&
           reduced.find(modelWord) != std::string::npos;
}

bool naturalLess(std::string_view a, std::string_view b) {
    const std::string x = caseFolded(a);
    const std::string y = caseFolded(b);
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < x.size() && j < y.size()) {
        // Example: for "file10" against "file9", the letters match, then "10" and "9" compare by
        // value, so "file9" sorts first.
        if (isDigit(x[i]) && isDigit(y[j])) {
            const std::size_t iEnd = std::find_if_not(x.begin() + i, x.end(), isDigit) - x.begin();
            const std::size_t jEnd = std::find_if_not(y.begin() + j, y.end(), isDigit) - y.begin();
            const int order = compareNumbers(std::string_view(x).substr(i, iEnd - i),
                                             std::string_view(y).substr(j, jEnd - j));
            if (order != 0) {
                return order < 0;
            }
            // Runs equal in value but with different leading zeros ("a01" and "a1") are skipped
            // whole on both sides, so the rest of each name decides.
            i = iEnd;
            j = jEnd;
            continue;
        }
        if (x[i] != y[j]) {
            return static_cast<unsigned char>(x[i]) < static_cast<unsigned char>(y[j]);
        }
        ++i;
        ++j;
    }
    // Once one name is used up, the one with less left over is smaller. A prefix therefore sorts
    // first, and equal names give false, as a strict ordering needs.
    return x.size() - i < y.size() - j;
}

std::optional<PrinterInfo> matchingPrinter(const InstalledPrinters& installed,
                                           std::string_view modelWord) {
    if (installed.defaultName) {
        for (const auto& printer : installed.printers) {
            // The default is taken only if it appears in the list by name and also matches. A
            // non-matching default falls through to the sorted scan.
            if (printer.name == *installed.defaultName && anyMatches(printer, modelWord)) {
                return printer;
            }
        }
    }
    // Sorting a copy leaves the caller's list untouched. stable_sort keeps names that compare
    // equal, such as ones differing only in case, in installed order.
    std::vector<PrinterInfo> sorted = installed.printers;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto& a, const auto& b) { return naturalLess(a.name, b.name); });
    for (const auto& printer : sorted) {
        if (anyMatches(printer, modelWord)) {
            return printer;
        }
    }
    return std::nullopt;
}

std::optional<PrinterInfo> choosePrinter(JobKind kind,
                                         const std::optional<std::string>& rememberedName,
                                         const InstalledPrinters& installed) {
    if (rememberedName) {
        for (const auto& printer : installed.printers) {
            // A remembered queue is returned without any model check, so it is used even when it
            // matches no model word.
            if (printer.name == *rememberedName) {
                return printer;
            }
        }
    }
    return matchingPrinter(installed, modelWord(kind));
}

} // namespace modaro::print
