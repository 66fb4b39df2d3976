#include "print/cairo/printable_page.hpp"

#include <glib.h>

namespace modaro::print {
namespace {

std::string fileName(const std::string& path) {
    GCharPtr base(g_path_get_basename(path.c_str()));
    return base.get();
}

} // namespace

std::variant<std::vector<PrintablePage>, Message> makePages(const std::string& path,
                                                            bool pdfBatch) {
    std::vector<PrintablePage> pages;
    if (!pdfBatch) {
        auto photo = PrintPhoto::open(path);
        if (!photo) {
            return Message{MessageId::unreadablePhoto, fileName(path)};
        }
        pages.emplace_back(std::move(*photo));
        return pages;
    }
    auto document = PdfDocument::open(path);
    if (!document) {
        return Message{MessageId::unreadableDocument, fileName(path)};
    }
    for (int index = 0; index < document->pageCount(); ++index) {
        auto page = document->page(index);
        auto boxes = document->boxes(index);
        if (!page || !boxes) {
            return Message{MessageId::unreadableDocumentPage, std::to_string(index + 1)};
        }
        pages.emplace_back(DocumentPage{document, std::move(page), *boxes});
    }
    return pages;
}

} // namespace modaro::print
