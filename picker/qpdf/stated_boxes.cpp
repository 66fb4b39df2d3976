// qpdf 11 warns unless told that no code here uses its old PointerHolder.
#define POINTERHOLDER_TRANSITION 4

#include "picker/qpdf/stated_boxes.hpp"

#include <exception>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

namespace modaro::picker {
namespace {

std::optional<std::vector<BoxEntry>> entriesOf(QPDFObjectHandle box) {
    if (box.isNull()) {
        return std::nullopt; // not stated
    }
    std::vector<BoxEntry> entries;
    if (!box.isArray()) {
        return entries; // stated, but not an array: no sound box
    }
    for (int i = 0; i < box.getArrayNItems(); ++i) {
        QPDFObjectHandle item = box.getArrayItem(i);
        entries.push_back(item.isNumber() ? BoxEntry(item.getNumericValue()) : std::nullopt);
    }
    return entries;
}

} // namespace

std::optional<StatedPageBoxes> firstPageStatedBoxes(const std::string& pdfPath) {
    try {
        QPDF pdf;
        pdf.setSuppressWarnings(true);
        pdf.processFile(pdfPath.c_str());
        auto pages = QPDFPageDocumentHelper(pdf).getAllPages();
        if (pages.empty()) {
            return std::nullopt;
        }
        QPDFPageObjectHelper& page = pages.front();
        return StatedPageBoxes{entriesOf(page.getAttribute("/MediaBox", false)),
                               entriesOf(page.getAttribute("/CropBox", false))};
    } catch (const std::exception&) {
        return std::nullopt; // unreadable, damaged beyond repair, or needs a password
    }
}

} // namespace modaro::picker
