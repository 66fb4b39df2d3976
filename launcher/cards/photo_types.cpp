/*
 * Keeps the picker's extensions in one two-line string and splits it on demand: the full list
 * takes every word of both lines, the camera raw list only the words after the first newline.
 */
#include "launcher/cards/photo_types.hpp"

#include <sstream>

namespace modaro::launcher {
namespace {

std::vector<std::string> words(const std::string& text) {
    std::istringstream stream(text);
    std::vector<std::string> result;
    for (std::string word; stream >> word;) {
        result.push_back(word);
    }
    return result;
}

} // namespace

const std::string& photoExtensionText() {
    static const std::string text =
        "jpg jpeg png heic heif webp tif tiff\n"
        "arw cr2 cr3 crw dng nef nrw raf orf rw2 pef srw raw 3fr iiq rwl x3f erf kdc mos mrw "
        "srf sr2 ari";
    return text;
}

std::vector<std::string> photoExtensions() {
    return words(photoExtensionText());
}

std::vector<std::string> cameraRawExtensions() {
    const std::string& text = photoExtensionText();
    // The + 1 starts the split just past the newline, so the first line's ordinary image types are
    // left out.
    return words(text.substr(text.find('\n') + 1));
}

} // namespace modaro::launcher
