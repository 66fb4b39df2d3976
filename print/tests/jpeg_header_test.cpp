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

// A stream cut anywhere before its end-of-image marker is not whole; stuffed bytes and
// restart markers inside a scan, fill bytes, and data after the end marker are no reason
// to refuse one.
TEST(JpegHeaderTest, StreamIsCompleteOnlyUpToItsEndMarker) {
    const Bytes start = jpegStart(0xC2, 3);
    const Bytes scan = {0xFF, 0xDA, 0x00, 0x04, 0x01, 0x02,              // SOS header
                        0x12, 0xFF, 0x00, 0x34, 0xFF, 0xD0, 0x56, 0x78}; // stuffed 0, RST0
    const Bytes table = {0xFF, 0xC4, 0x00, 0x04, 0xAA, 0xFF};            // a DHT between two scans
    const Bytes end = {0xFF, 0xFF, 0xD9};                                // a fill byte, then EOI
    auto join = [](std::initializer_list<Bytes> parts) {
        Bytes all;
        for (const auto& part : parts) {
            all.insert(all.end(), part.begin(), part.end());
        }
        return all;
    };
    const Bytes whole = join({start, scan, table, scan, end});
    auto cut = [&](std::size_t size) {
        return Bytes(whole.begin(), whole.begin() + long(size));
    };
    struct Case {
        std::string name;
        Bytes data;
        bool complete;
    };
    const std::vector<Case> cases = {
        {"two scans to the end marker", whole, true},
        {"a camera trailer after the end", join({whole, {0x00, 0x00, 0xFF, 0xD8, 0x12}}), true},
        {"cut inside the frame header", cut(start.size() - 3), false},
        {"cut inside the first scan", cut(start.size() + 9), false},
        {"cut after a stuffed byte's 0xFF", cut(start.size() + 8), false},
        {"cut inside the table between scans", cut(start.size() + scan.size() + 4), false},
        {"cut before the end marker", cut(whole.size() - 1), false},
        {"no end marker at all", join({start, scan}), false},
        {"segment longer than the data", join({start, {0xFF, 0xE1, 0x40, 0x00, 1, 2}}), false},
        {"not a JPEG", {'%', 'P', 'D', 'F', '-', '1'}, false},
        {"empty", {}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(jpegStreamComplete(c.data.data(), c.data.size()), c.complete) << c.name;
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
