#pragma once

#include "print/paper_setup.hpp"
#include "print/printer_choice.hpp"

#include <optional>
#include <string>
#include <vector>

namespace modaro::print {

// The queues of the CUPS server in use (CUPS_SERVER, the client configuration or the
// local server), with the server's default. No server, or one that does not answer within
// kPrintServerWaitSeconds, means no printers, not an error.
InstalledPrinters installedPrinters();

// A queue's own paper list from its printer description (PPD): the driver's names with
// the sizes the driver gives them, and the driver's default paper.
struct DriverPaperList {
    struct Entry {
        std::string name;
        std::string text; // what the driver shows
        Size size;
    };
    std::vector<Entry> papers;
    std::optional<std::string> defaultName;
};

// Nothing when the queue has no printer description (a driverless queue) or it cannot
// be read.
std::optional<DriverPaperList> driverPaperList(const std::string& queue);

} // namespace modaro::print
