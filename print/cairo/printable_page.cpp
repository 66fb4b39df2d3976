#include "print/cairo/printable_page.hpp"

#include "common/page_image_budget.hpp"
#include "common/qpdf/page_images.hpp"
#include "common/regular_file.hpp"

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
        auto photo = isRegularFile(path) ? PrintPhoto::open(path) : std::nullopt;
        if (!photo) {
            return Message{MessageId::unreadablePhoto, fileName(path)};
        }
        // A photo cut short would print as a strip on a blank sheet; refuse it now rather
        // than after the job was sent.
        if (!photo->holdsWholeImage()) {
            return Message{MessageId::undecodablePhoto, fileName(path)};
        }
        pages.emplace_back(std::move(*photo));
        return pages;
    }
    auto document = isRegularFile(path) ? PdfDocument::open(path) : nullptr;
    if (!document) {
        return Message{MessageId::unreadableDocument, fileName(path)};
    }
    // A page whose image would take more memory than the budget cannot be read either: the
    // renderer would fail to allocate it and leave the sheet blank.
    const auto imagePixels = largestPageImagePixels(path);
    for (int index = 0; index < document->pageCount(); ++index) {
        auto page = document->page(index);
        auto boxes = document->boxes(index);
        const bool withinBudget = !imagePixels || std::size_t(index) >= imagePixels->size() ||
                                  pageImagesWithinBudget((*imagePixels)[std::size_t(index)]);
        if (!page || !boxes || !withinBudget) {
            return Message{MessageId::unreadableDocumentPage, std::to_string(index + 1)};
        }
        pages.emplace_back(DocumentPage{document, std::move(page), *boxes});
    }
    return pages;
}

} // namespace modaro::print
