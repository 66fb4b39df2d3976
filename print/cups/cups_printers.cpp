#include "print/cups/cups_printers.hpp"

// The PPD interface is deprecated in favour of IPP media queries, but those report only
// standard media names; the driver's own paper names and exact sizes exist only in the PPD.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

#include <cups/cups.h>
#include <cups/ppd.h>
#include <memory>
#include <unistd.h>

namespace modaro::print {
namespace {

struct DestinationsDeleter {
    int count = 0;
    void operator()(cups_dest_t* destinations) const { cupsFreeDests(count, destinations); }
};

struct ConnectionDeleter {
    void operator()(http_t* http) const { httpClose(http); }
};
using Connection = std::unique_ptr<http_t, ConnectionDeleter>;

// Any wait for the server longer than the bound ends the request with an error.
int stopWaiting(http_t*, void*) {
    return 0;
}

// A connection to the server in use whose every wait is bounded: libcups' own connection
// polls for a reply for a minute, and retries.
Connection boundedConnection() {
    const int waitMs = int(kPrintServerWaitSeconds * 1000);
    Connection http(httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1,
                                 waitMs, nullptr));
    if (http) {
        httpSetTimeout(http.get(), kPrintServerWaitSeconds, stopWaiting, nullptr);
    }
    return http;
}

struct PpdDeleter {
    void operator()(ppd_file_t* ppd) const { ppdClose(ppd); }
};

std::string option(const cups_dest_t& destination, const char* name) {
    const char* value = cupsGetOption(name, destination.num_options, destination.options);
    return value ? value : "";
}

} // namespace

InstalledPrinters installedPrinters() {
    Connection http = boundedConnection();
    if (!http) {
        return {};
    }
    cups_dest_t* raw = nullptr;
    const int count = cupsGetDests2(http.get(), &raw);
    std::unique_ptr<cups_dest_t, DestinationsDeleter> destinations(raw, {count});
    InstalledPrinters installed;
    for (int i = 0; i < count; ++i) {
        const cups_dest_t& destination = raw[i];
        // Instances are saved option sets of a queue, not printers of their own.
        if (destination.instance) {
            continue;
        }
        installed.printers.push_back({destination.name, option(destination, "printer-info"),
                                      option(destination, "printer-make-and-model")});
        if (destination.is_default) {
            installed.defaultName = destination.name;
        }
    }
    return installed;
}

std::optional<DriverPaperList> driverPaperList(const std::string& queue) {
    Connection http = boundedConnection();
    if (!http) {
        return std::nullopt;
    }
    char path[1024] = "";
    time_t modified = 0;
    if (cupsGetPPD3(http.get(), queue.c_str(), &modified, path, sizeof path) != HTTP_STATUS_OK) {
        return std::nullopt;
    }
    std::unique_ptr<ppd_file_t, PpdDeleter> ppd(ppdOpenFile(path));
    unlink(path);
    if (!ppd) {
        return std::nullopt;
    }
    ppdMarkDefaults(ppd.get());
    DriverPaperList list;
    const ppd_option_t* pageSize = ppdFindOption(ppd.get(), "PageSize");
    for (int i = 0; i < ppd->num_sizes; ++i) {
        const ppd_size_t& size = ppd->sizes[i];
        if (std::string_view(size.name) == "Custom") {
            continue;
        }
        const ppd_choice_t* choice =
            pageSize ? ppdFindChoice(const_cast<ppd_option_t*>(pageSize), size.name) : nullptr;
        list.papers.push_back(
            {size.name, choice ? choice->text : size.name, {size.width, size.length}});
    }
    if (const ppd_choice_t* marked = ppdFindMarkedChoice(ppd.get(), "PageSize")) {
        list.defaultName = marked->choice;
    }
    return list;
}

} // namespace modaro::print
