// qpdf 11 warns unless told that no code here uses its old PointerHolder.
#define POINTERHOLDER_TRANSITION 4

#include "common/qpdf/page_images.hpp"

#include <algorithm>
#include <exception>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <set>

namespace modaro {
namespace {

// Reads /Width and /Height from the image's stream dictionary; a missing or non-integer side, or
// one that is zero or negative, gives 0, so such an image never raises the page's count. Each side
// is clamped to 2^31 before multiplying, so the product is at most 2^62 and fits in int64: width
// 2^40 and height 10 give 2^31 × 10.
std::int64_t statedPixels(QPDFObjectHandle image) {
    QPDFObjectHandle dict = image.getDict();
    QPDFObjectHandle width = dict.getKey("/Width");
    QPDFObjectHandle height = dict.getKey("/Height");
    if (!width.isInteger() || !height.isInteger()) {
        return 0;
    }
    const long long w = width.getIntValue();
    const long long h = height.getIntValue();
    if (w <= 0 || h <= 0) {
        return 0;
    }
    // Saturates rather than overflows: either side alone past 2^31 is already far too much.
    const long long limit = std::int64_t{1} << 31;
    return std::int64_t{std::min(w, limit)} * std::int64_t{std::min(h, limit)};
}

// Walks resource dictionaries once each (shared forms and cycles are seen once).
class ImageWalk {
public:
    // The largest statedPixels seen so far on this walk; it stays 0 for a page that draws no
    // image.
    std::int64_t largest = 0;

    // Looks through the /XObject, /Pattern and /Font entries of one resource dictionary. A
    // non-dictionary (for example an absent /Resources) or a dictionary already walked is skipped,
    // which ends cycles of forms that refer back to each other.
    void resources(QPDFObjectHandle dict) {
        if (!dict.isDictionary() || !firstVisit(dict)) {
            return;
        }
        for (const char* category : {"/XObject", "/Pattern", "/Font"}) {
            QPDFObjectHandle entries = dict.getKey(category);
            if (!entries.isDictionary()) {
                continue;
            }
            for (const auto& key : entries.getKeys()) {
                resource(entries.getKey(key));
            }
        }
    }

    // Takes an /AP entry or one of its values: a stream is measured as a resource, and a
    // dictionary of appearances or of appearance states is walked one level further for each key.
    void appearance(QPDFObjectHandle entry) {
        if (entry.isStream()) {
            resource(entry);
        } else if (entry.isDictionary()) { // appearance states
            for (const auto& key : entry.getKeys()) {
                appearance(entry.getKey(key));
            }
        }
    }

private:
    // Object and generation numbers of the indirect objects already walked; direct objects have
    // none and are walked each time they are met.
    std::set<QPDFObjGen> visited_;

    bool firstVisit(QPDFObjectHandle object) {
        // insert returns false as its second value when the number was already present, which
        // makes a repeat visit false.
        return !object.isIndirect() || visited_.insert(object.getObjGen()).second;
    }

    void resource(QPDFObjectHandle object) {
        // A form, pattern or image is a stream whose keys sit in its dictionary; a resource that
        // is a plain dictionary is taken as it is.
        QPDFObjectHandle dict = object.isStream() ? object.getDict() : object;
        if (!dict.isDictionary()) {
            return;
        }
        // An image is measured and not descended into. Its soft mask is a separate image stream
        // with its own size, so it is measured as well.
        if (dict.getKey("/Subtype").isNameAndEquals("/Image")) {
            if (!firstVisit(object)) {
                return;
            }
            largest = std::max(largest, statedPixels(object));
            QPDFObjectHandle mask = dict.getKey("/SMask");
            if (mask.isStream()) {
                largest = std::max(largest, statedPixels(mask));
            }
            return;
        }
        // Forms, tiling patterns and Type 3 fonts draw with resources of their own.
        resources(dict.getKey("/Resources"));
    }
};

} // namespace

// One ImageWalk per page, so an image shared by two pages counts for both, while one reused within
// a page is measured once. Index i of the result is page i in document order.
std::optional<std::vector<std::int64_t>> largestPageImagePixels(const std::string& pdfPath) {
    try {
        QPDF pdf;
        // Warnings from repairing a damaged file are suppressed; only an exception makes the whole
        // file count as unreadable.
        pdf.setSuppressWarnings(true);
        pdf.processFile(pdfPath.c_str());
        std::vector<std::int64_t> pages;
        for (auto& page : QPDFPageDocumentHelper(pdf).getAllPages()) {
            ImageWalk walk;
            // getAttribute also finds /Resources inherited from a parent node of the page tree;
            // false asks for no copy of a shared dictionary.
            walk.resources(page.getAttribute("/Resources", false));
            QPDFObjectHandle annotations = page.getObjectHandle().getKey("/Annots");
            if (annotations.isArray()) {
                for (auto annotation : annotations.aitems()) {
                    if (annotation.isDictionary()) {
                        walk.appearance(annotation.getKey("/AP"));
                    }
                }
            }
            pages.push_back(walk.largest);
        }
        return pages;
    } catch (const std::exception&) {
        return std::nullopt; // unreadable, damaged beyond repair, or needs a password
    }
}

} // namespace modaro
