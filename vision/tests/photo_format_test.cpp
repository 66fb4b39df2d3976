#include "vision/photo_format.hpp"

#include <gtest/gtest.h>
#include <string>

namespace modaro::vision {
namespace {

TEST(PhotoFormat, OnlyHeadersThatNameARawFormatGoToTheRawDecoder) {
    using namespace std::string_literals;
    const struct {
        std::string head;
        bool raw;
    } cases[] = {
        {"II*\0\x08\0\0\0"s, true},      // TIFF, little-endian (DNG, CR2, NEF, ARW)
        {"MM\0*\0\0\0\x08"s, true},      // TIFF, big-endian
        {"IIRO\x08\0\0\0"s, true},       // Olympus ORF
        {"IIU\0\x08\0\0\0"s, true},      // Panasonic RW2
        {"II\x1a\0\0\0HEAPCCDR"s, true}, // Canon CRW
        {"\0\0\0\x18"
         "ftypcrx \0\0\0\x01"s,
         true},                               // Canon CR3
        {"FUJIFILMCCD-RAW "s, true},          // Fujifilm RAF
        {"\0MRM\0\0\0\0"s, true},             // Minolta MRW
        {"FOVb\0\0\0\0"s, true},              // Sigma X3F
        {"\xff\xd8\xff\xe1\0\0Exif"s, false}, // JPEG
        {"\0\0\0\x18"
         "ftypheic"s,
         false},                                    // HEIF: libvips reads it
        {"not a photo, just some notes\n"s, false}, // text of any size
        {"II"s, false},                             // too short to say
        {""s, false},
    };
    for (const auto& c : cases) {
        const std::span<const std::uint8_t> head(
            reinterpret_cast<const std::uint8_t*>(c.head.data()), c.head.size());
        EXPECT_EQ(identifiesCameraRaw(head), c.raw) << testing::PrintToString(c.head);
    }
}

} // namespace
} // namespace modaro::vision
