/*
 * Turns the command line into a PrintJob and decides how its files will be handled. The first
 * argument must be a paper from the paper table or exactly the exact-PDF name. Every remaining
 * file must end in pdf, or every one in jpg or jpeg, and that choice sets the batch kind. The
 * job's two flags derive from the paper name and batch. refusalBeforeDisplay later rejects a photo
 * batch whose paper is missing from the table.
 */
#include "print/print_job.hpp"

#include "print/paper_sizes.hpp"

#include <algorithm>

namespace modaro::print {

bool PrintJob::isExactSize() const {
    return paperName == "100x148" || paperName == kExactPdfPaper;
}

bool PrintJob::isDocumentJob() const {
    // A PDF batch on "100x148" therefore counts as a photo job, even though isExactSize is also
    // true for it.
    return batch == BatchKind::pdf && paperName != "100x148";
}

std::string lowercaseExtension(const std::string& path) {
    std::string_view name = path;
    // Trailing slashes are dropped first, so "dir/a.pdf/" still yields "pdf". A lone "/" is kept
    // by the size check, then emptied by the prefix removal.
    while (name.size() > 1 && name.back() == '/') {
        name.remove_suffix(1);
    }
    if (const auto slash = name.rfind('/'); slash != std::string_view::npos) {
        name.remove_prefix(slash + 1);
    }
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos) {
        return {};
    }
    // A trailing dot gives an empty extension, as in "name.". Lower-casing touches ASCII capitals
    // only; other bytes pass through unchanged.
    std::string extension(name.substr(dot + 1));
    std::transform(extension.begin(), extension.end(), extension.begin(), [](unsigned char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : static_cast<char>(c);
    });
    return extension;
}

std::variant<PrintJob, Message> parseCommandLine(const std::vector<std::string>& arguments) {
    // The paper comparison is case sensitive, so "a4" and "exactpdf" are refused here.
    if (arguments.size() < 2 ||
        (!paperSize(arguments.front()) && arguments.front() != kExactPdfPaper)) {
        return Message{MessageId::invalidArguments, {}};
    }
    PrintJob job;
    job.paperName = arguments.front();
    job.files.assign(arguments.begin() + 1, arguments.end());

    const auto isPdf = [](const std::string& path) {
        return lowercaseExtension(path) == "pdf";
    };
    const auto isJpeg = [](const std::string& path) {
        const auto extension = lowercaseExtension(path);
        return extension == "jpg" || extension == "jpeg";
    };
    // At least one file is guaranteed by the size check above, so all_of never succeeds on an
    // empty list.
    if (std::all_of(job.files.begin(), job.files.end(), isPdf)) {
        job.batch = BatchKind::pdf;
    } else if (std::all_of(job.files.begin(), job.files.end(), isJpeg)) {
        job.batch = BatchKind::photo;
    } else {
        return Message{MessageId::mixedFileTypes, {}};
    }
    return job;
}

std::optional<Message> refusalBeforeDisplay(const PrintJob& job) {
    if (job.batch == BatchKind::photo && !paperSize(job.paperName)) {
        return Message{MessageId::exactSizeNeedsDocument, {}};
    }
    return std::nullopt;
}

} // namespace modaro::print
