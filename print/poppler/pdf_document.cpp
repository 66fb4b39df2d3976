/*
 * Opens a PDF through two Poppler bindings over the same file: poppler-glib supplies the pages to
 * draw, and poppler-cpp supplies the media box, crop box and rotation. open loads the glib
 * document first and only then the cpp one. It refuses the file unless both load, the cpp document
 * is unlocked, and both report the same positive page count, so an index from 0 means the same
 * page in each. The object keeps both documents for its lifetime.
 */
#include "print/poppler/pdf_document.hpp"

// poppler-glib has headers of the same names; name the C++ ones by their folder.
#include <cpp/poppler-document.h>
#include <cpp/poppler-page.h>

namespace modaro::print {
namespace {

Rect toRect(const poppler::rectf& box) {
    return {box.x(), box.y(), box.width(), box.height()};
}

// Poppler-cpp's orientation becomes a clockwise /Rotate in degrees; any other value counts as 0.
int rotationOf(poppler::page::orientation_enum orientation) {
    switch (orientation) {
    case poppler::page::landscape:
        return 90;
    case poppler::page::upside_down:
        return 180;
    case poppler::page::seascape:
        return 270;
    default:
        return 0;
    }
}

} // namespace

PdfDocument::PdfDocument(GObjectPtr<PopplerDocument> document,
                         std::unique_ptr<poppler::document> boxes)
    : document_(std::move(document)), boxesDocument_(std::move(boxes)) {}

PdfDocument::~PdfDocument() = default;

std::shared_ptr<PdfDocument> PdfDocument::open(const std::string& path) {
    // The glib loader takes a file URI, which is built from the canonical absolute path; a path
    // that cannot become a URI refuses the file.
    GCharPtr absolute(g_canonicalize_filename(path.c_str(), nullptr));
    GCharPtr uri(g_filename_to_uri(absolute.get(), nullptr, nullptr));
    if (!uri) {
        return nullptr;
    }
    GError* rawError = nullptr;
    auto document = GObjectPtr<PopplerDocument>::adopt(
        poppler_document_new_from_file(uri.get(), nullptr, &rawError));
    // Wrapping the error frees it on every path; its content is not read.
    GErrorPtr error(rawError);
    // A document that needs a password fails here (POPPLER_ERROR_ENCRYPTED); it must be
    // refused before poppler-cpp sees it, which does not survive such files.
    if (!document || poppler_document_get_n_pages(document.get()) <= 0) {
        return nullptr;
    }
    // The cpp document loads the same absolute path the URI was built from.
    std::unique_ptr<poppler::document> boxes(poppler::document::load_from_file(absolute.get()));
    // Differing page counts refuse the file, so an index is never valid in one binding and not in
    // the other.
    if (!boxes || boxes->is_locked() ||
        boxes->pages() != poppler_document_get_n_pages(document.get())) {
        return nullptr;
    }
    // The constructor is private, so the object is made with new inside this member rather than
    // with make_shared.
    return std::shared_ptr<PdfDocument>(new PdfDocument(std::move(document), std::move(boxes)));
}

int PdfDocument::pageCount() const {
    return poppler_document_get_n_pages(document_.get());
}

GObjectPtr<PopplerPage> PdfDocument::page(int index) const {
    // The returned reference is adopted, so the caller's pointer owns it.
    return GObjectPtr<PopplerPage>::adopt(poppler_document_get_page(document_.get(), index));
}

std::optional<PdfPageBoxes> PdfDocument::boxes(int index) const {
    // The page from create_page is owned here and freed when this call returns.
    std::unique_ptr<poppler::page> page(boxesDocument_->create_page(index));
    if (!page) {
        return std::nullopt;
    }
    return PdfPageBoxes{toRect(page->page_rect(poppler::media_box)),
                        toRect(page->page_rect(poppler::crop_box)),
                        rotationOf(page->orientation())};
}

} // namespace modaro::print
