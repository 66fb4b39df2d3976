#pragma once

#include "print/messages.hpp"

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace modaro::print {

enum class BatchKind { photo, pdf };

// One run's job, derived once from the command line.
struct PrintJob {
    std::string paperName;
    std::vector<std::string> files; // in printing order
    BatchKind batch = BatchKind::photo;

    // Paper "100x148" or "ExactPDF": pages keep their exact size.
    bool isExactSize() const;
    // A PDF batch on any paper but "100x148"; every other job is a photo job.
    bool isDocumentJob() const;
};

// The extension of a path's last component (after its last dot), lower-cased; empty
// when there is none.
std::string lowercaseExtension(const std::string& path);

// Checks the command line (without the program name) and classifies the job. Only
// names and extensions are looked at; no file is opened.
std::variant<PrintJob, Message> parseCommandLine(const std::vector<std::string>& arguments);

// The job's own refusal once its files are read, before any display is opened: photos
// on a paper outside the table ("ExactPDF") cannot print at actual size.
std::optional<Message> refusalBeforeDisplay(const PrintJob& job);

} // namespace modaro::print
