#pragma once

#include "common/gobject_ptr.hpp"
#include "print/pdf_page_boxes.hpp"

#include <memory>
#include <optional>
#include <poppler.h>
#include <string>

namespace poppler {
class document;
}

namespace modaro::print {

// An open PDF document. Drawing goes through poppler-glib; the media box and rotation,
// which poppler-glib does not expose, come from poppler-cpp over the same file.
class PdfDocument {
public:
    // Nothing when the file cannot be opened as a PDF, needs a password, or has no pages.
    static std::shared_ptr<PdfDocument> open(const std::string& path);
    ~PdfDocument();

    int pageCount() const;
    // A page counted from 0, or nothing when it cannot be read.
    GObjectPtr<PopplerPage> page(int index) const;
    std::optional<PdfPageBoxes> boxes(int index) const;

private:
    PdfDocument(GObjectPtr<PopplerDocument> document, std::unique_ptr<poppler::document> boxes);
    GObjectPtr<PopplerDocument> document_;
    std::unique_ptr<poppler::document> boxesDocument_;
};

} // namespace modaro::print
