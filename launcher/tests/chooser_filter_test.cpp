#include "launcher/cards/chooser_filter.hpp"
#include "launcher/cards/photo_types.hpp"

#include <gtest/gtest.h>

namespace modaro::launcher {
namespace {

TEST(ChooserFilter, ATypedNameMustFitThePhotosFilter) {
    FileChooserRequest photos;
    photos.suffixes = photoExtensions();
    FileChooserRequest anything;
    FileChooserRequest pageTypes;
    pageTypes.contentTypes = {"image/*"};
    struct Case {
        const FileChooserRequest& request;
        const char* path;
        bool folder;
        bool fits;
    };
    const Case cases[] = {
        {photos, "/card/DCIM/c.mov", false, false},
        {photos, "/card/DCIM/c.MOV", false, false},
        {photos, "/card/DCIM/a.jpg", false, true},
        {photos, "/card/DCIM/A.JPG", false, true},
        {photos, "/card/DCIM/raw.CR2", false, true},
        {photos, "/card/DCIM/noextension", false, false},
        {photos, "/card/DCIM/.jpg", false, false},
        {photos, "/card/DCIM/a.jpg.mov", false, false},
        {photos, "/card/DCIM.jpg/c.mov", false, false},
        {photos, "/card/DCIM", true, true},
        {anything, "/home/u/c.mov", false, true},
        {pageTypes, "/home/u/c.mov", false, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(choiceFitsFilter(c.request, c.path, c.folder), c.fits) << c.path;
    }
}

} // namespace
} // namespace modaro::launcher
