#pragma once

#include "print/gdk_pixbuf/print_photo.hpp"
#include "print/messages.hpp"
#include "print/pdf_page_boxes.hpp"
#include "print/poppler/pdf_document.hpp"

#include <memory>
#include <variant>
#include <vector>

namespace modaro::print {

// One page of an open PDF document; the document stays open while any page holds it.
struct DocumentPage {
    std::shared_ptr<PdfDocument> document;
    GObjectPtr<PopplerPage> page;
    PdfPageBoxes boxes;
};

// One page to print: a photo alone on its page, or one PDF page.
using PrintablePage = std::variant<PrintPhoto, DocumentPage>;

// The pages of one file, in order, or the message that ends the run.
std::variant<std::vector<PrintablePage>, Message> makePages(const std::string& path, bool pdfBatch);

} // namespace modaro::print
