#include "print/jpeg_header.hpp"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace modaro::print {
namespace {

using Bytes = std::vector<unsigned char>;

// A JPEG's start up to its frame header: an APP segment, then SOFn with `components`.
Bytes jpegStart(unsigned char frameMarker, unsigned char components) {
    Bytes data = {0xFF, 0xD8,                                           // start of image
                  0xFF, 0xE0,        0x00, 0x06, 'J',  'F',  'I',  'F', // APP0, 4 bytes of payload
                  0xFF, 0xFF,                                           // a fill byte
                  0xFF, frameMarker, 0x00, 0x11, 0x08, 0x00, 0x10, 0x00, 0x20, components};
    data.resize(data.size() + 9, 0); // the component specifications
    return data;
}

TEST(JpegHeaderTest, ComponentCountFromTheFrameHeader) {
    struct Case {
        std::string name;
        Bytes data;
        std::optional<int> expected;
    };
    Bytes truncated = jpegStart(0xC0, 3);
    truncated.resize(16);
    const std::vector<Case> cases = {
        {"baseline grey", jpegStart(0xC0, 1), 1},
        {"baseline RGB", jpegStart(0xC0, 3), 3},
        {"progressive CMYK", jpegStart(0xC2, 4), 4},
        // C4 is a Huffman table, not a frame: the frame after it counts.
        {"tables before the frame",
         [] {
             Bytes d = {0xFF, 0xD8, 0xFF, 0xC4, 0x00, 0x03, 0x00};
             Bytes frame = jpegStart(0xC1, 4);
             d.insert(d.end(), frame.begin() + 2, frame.end());
             return d;
         }(),
         4},
        {"scan before any frame", {0xFF, 0xD8, 0xFF, 0xDA, 0x00, 0x08, 1, 2, 3, 4, 5, 6}, {}},
        {"ends inside the frame header", truncated, {}},
        {"not a JPEG", {'%', 'P', 'D', 'F', '-', '1'}, {}},
        {"empty", {}, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(jpegComponentCount(c.data.data(), c.data.size()), c.expected) << c.name;
    }
}

TEST(JpegHeaderTest, OnlyGreyAndRgbJpegsAreEmbeddedAsTheyAre) {
    EXPECT_TRUE(embedsOriginalJpeg(1));
    EXPECT_TRUE(embedsOriginalJpeg(3));
    EXPECT_FALSE(embedsOriginalJpeg(4));
    EXPECT_FALSE(embedsOriginalJpeg(std::nullopt));
}

} // namespace
} // namespace modaro::print
