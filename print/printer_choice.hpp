#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace modaro::print {

// An installed printer as the printing system describes it. Queue names cannot hold
// spaces, so the name people know ("Canon SELPHY CP1500") is often the description.
// How long the tool waits for the print server to connect, or to answer once asked,
// before it shows the dialog without the server's printers. A server that accepts
// connections and never answers would otherwise keep the dialog away for minutes; a
// working one answers in milliseconds, a busy one within seconds.
inline constexpr double kPrintServerWaitSeconds = 10;

struct PrinterInfo {
    std::string name; // the queue name, what print settings and preferences hold
    std::string description;
    std::string makeAndModel;
};

struct InstalledPrinters {
    std::vector<PrinterInfo> printers;
    std::optional<std::string> defaultName;
};

enum class JobKind { photo, document };

// "PhotoPrinter" or "DocumentPrinter".
std::string_view preferenceKey(JobKind kind);
// "selphy" or "tr150".
std::string_view modelWord(JobKind kind);

// Whether a text, lower-cased and reduced to its letters and digits (any script), holds
// both "canon" and the model word.
bool matches(std::string_view text, std::string_view modelWord);

// Natural order of names as a file browser shows them: case ignored, runs of digits
// compared by value.
bool naturalLess(std::string_view a, std::string_view b);

// The default printer when it matches, else the first matching printer in natural order
// of names. A printer matches on its name, description or make and model.
std::optional<PrinterInfo> matchingPrinter(const InstalledPrinters& installed,
                                           std::string_view modelWord);

// The remembered printer while it is still installed, else a matching Canon printer.
std::optional<PrinterInfo> choosePrinter(JobKind kind,
                                         const std::optional<std::string>& rememberedName,
                                         const InstalledPrinters& installed);

} // namespace modaro::print
