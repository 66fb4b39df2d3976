#include "launcher/cards/chooser_filter.hpp"
#include "launcher/cards/photo_types.hpp"

#include <gtest/gtest.h>

namespace modaro::launcher {
namespace {

TEST(ChooserFilter, ATypedNameMustFitThePhotosFilter) {
    FileChooserRequest photos;
    photos.suffixes = photoExtensions();
    FileChooserRequest anything;
    // A page's file input asking for images: a hint, as in a browser.
    FileChooserRequest pageTypes;
    pageTypes.contentTypes = {"image/*"};
    // The card chooser: any image, or a camera raw file by its suffix.
    FileChooserRequest card;
    card.contentTypes = {"image/*"};
    card.suffixes = cameraRawExtensions();
    struct Case {
        const FileChooserRequest& request;
        const char* path;
        bool folder;
        const char* type;
        bool fits;
    };
    const Case cases[] = {
        {photos, "/card/DCIM/c.mov", false, "video/quicktime", false},
        {photos, "/card/DCIM/c.MOV", false, "video/quicktime", false},
        {photos, "/card/DCIM/a.jpg", false, "image/jpeg", true},
        {photos, "/card/DCIM/A.JPG", false, "image/jpeg", true},
        {photos, "/card/DCIM/raw.CR2", false, "image/x-canon-cr2", true},
        {photos, "/card/DCIM/noextension", false, "application/octet-stream", false},
        {photos, "/card/DCIM/.jpg", false, "image/jpeg", false},
        {photos, "/card/DCIM/a.jpg.mov", false, "video/quicktime", false},
        {photos, "/card/DCIM.jpg/c.mov", false, "video/quicktime", false},
        {photos, "/card/DCIM", true, "inode/directory", true},
        {card, "/card/DCIM/IMG_1.JPG", false, "image/jpeg", true},
        {card, "/card/DCIM/IMG_1.CR3", false, "application/octet-stream", true},
        {card, "/card/DCIM/c.mov", false, "video/quicktime", false},
        {card, "/card/DCIM/notes.txt", false, "text/plain", false},
        {anything, "/home/u/c.mov", false, "video/quicktime", true},
        {pageTypes, "/home/u/c.mov", false, "video/quicktime", true},
        {pageTypes, "/home/u/a.png", false, "image/png", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(choiceFitsFilter(c.request, c.path, c.folder, c.type), c.fits) << c.path;
    }
}

} // namespace
} // namespace modaro::launcher
