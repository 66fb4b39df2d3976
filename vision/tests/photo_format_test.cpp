/*
 * Tests of the checks made before decoding a photo: which leading bytes send a file to the
 * camera-raw decoder, which libvips loader names count as photo formats, how many bytes a decoder
 * holds at once for a given header against a 1024 MiB bound, and which page of a multi-page file
 * is the full-resolution one.
 */
#include "vision/photo_format.hpp"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace modaro::vision {
namespace {

// The s suffix keeps the embedded zero bytes, at which a plain string literal would end. A header
// too short to judge, or an empty one, gives false.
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
        // The span covers every byte of the string, zeros included.
        const std::span<const std::uint8_t> head(
            reinterpret_cast<const std::uint8_t*>(c.head.data()), c.head.size());
        EXPECT_EQ(identifiesCameraRaw(head), c.raw) << testing::PrintToString(c.head);
    }
}

// Names match whole: a loader may end in _source, _buffer or nothing, but "jpegloadx" and "jpeg"
// are refused, and libvips loaders for formats that are no photo give no format.
TEST(PhotoFormat, OnlyTheLoadersOfPhotoFormatsAreAccepted) {
    const struct {
        const char* loader;
        std::optional<PhotoFormat> format;
    } cases[] = {
        {"jpegload_source", PhotoFormat::jpeg},
        {"jpegload", PhotoFormat::jpeg},
        {"pngload_source", PhotoFormat::png},
        {"heifload_source", PhotoFormat::heif},
        {"webpload_buffer", PhotoFormat::webp},
        {"tiffload_source", PhotoFormat::tiff},
        // Readable by libvips, yet no photo: a text file of numbers, tables, science data.
        {"matrixload_source", std::nullopt},
        {"csvload_source", std::nullopt},
        {"ppmload_source", std::nullopt},
        {"fitsload_source", std::nullopt},
        {"radload_source", std::nullopt},
        {"vipsload_source", std::nullopt},
        {"gifload_source", std::nullopt},
        {"svgload_source", std::nullopt},
        {"pdfload_source", std::nullopt},
        {"magickload_source", std::nullopt},
        {"jp2kload_source", std::nullopt},
        {"jxlload_source", std::nullopt},
        {"openslideload_source", std::nullopt},
        {"jpegloadx", std::nullopt},
        {"jpeg", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(photoFormatOfLoader(c.loader), c.format) << c.loader;
    }
}

// The expected sizes follow from the header: an interlaced PNG holds width x height x bands x
// bytes per sample (15800² x 3 x 2 = 1,497,840,000), a progressive JPEG two bytes per sample
// (15500² x 3 x 2 = 1,441,500,000; 14204 x 10652 x 6 = 907,806,048), WebP four bytes per pixel
// (16383² x 4 = 1,073,610,756, just under 1,073,741,824) and HEIF the whole image even when not
// flagged (8064 x 6048 x 6). Formats read in bands count 0.
TEST(PhotoFormat, DecodingBytesCountWhatTheDecoderHoldsWhole) {
    // 1 << 20 fits an int before it is widened.
    constexpr std::uint64_t mebibyte = 1 << 20;
    const struct {
        const char* name;
        PhotoHeader header;
        std::uint64_t bytes;
        bool withinBound;
    } cases[] = {
        // The two small files that took gigabytes.
        {"16-bit interlaced PNG 15800 x 15800",
         {PhotoFormat::png, 15800, 15800, 3, 2, true},
         1497840000,
         false},
        {"progressive JPEG 15500 x 15500",
         {PhotoFormat::jpeg, 15500, 15500, 3, 1, true},
         1441500000,
         false},
        {"progressive 4:2:0 JPEG 15500 x 15500",
         {PhotoFormat::jpeg, 15500, 15500, 3, 1, true, true},
         961000000,
         true},
        {"progressive grey JPEG", {PhotoFormat::jpeg, 1000, 1000, 1, 1, true, true}, 2000000, true},
        // Read in bands: only the pixel count bounds them.
        {"PNG 15800 x 15800", {PhotoFormat::png, 15800, 15800, 3, 2, false}, 0, true},
        {"baseline JPEG 15500 x 15500", {PhotoFormat::jpeg, 15500, 15500, 3, 1, false}, 0, true},
        {"TIFF 15000 x 15000", {PhotoFormat::tiff, 15000, 15000, 3, 2, false}, 0, true},
        // Real cameras' largest photos stay within the bound.
        {"150 MP progressive JPEG", {PhotoFormat::jpeg, 14204, 10652, 3, 1, true}, 907806048, true},
        {"48 MP 10-bit HEIC", {PhotoFormat::heif, 8064, 6048, 3, 2, false}, 292626432, true},
        {"grey interlaced PNG", {PhotoFormat::png, 1000, 1000, 1, 1, true}, 1000000, true},
        {"WebP 16383 x 16383", {PhotoFormat::webp, 16383, 16383, 3, 1, false}, 1073610756, true},
        {"HEIF 20000 x 20000", {PhotoFormat::heif, 20000, 20000, 3, 1, false}, 1200000000, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(bytesHeldWhileDecoding(c.header), c.bytes) << c.name;
        EXPECT_EQ(bytesHeldWhileDecoding(c.header) <= maximumDecodingBytes, c.withinBound)
            << c.name;
    }
    EXPECT_EQ(maximumDecodingBytes, 1024 * mebibyte);
}

// The chosen page has the largest area, the first of equal ones, so 3000 x 2000 beats 2000 x 3000;
// no pages gives index 0.
TEST(PhotoFormat, TheFullResolutionPageIsTheLargest) {
    const struct {
        const char* name;
        std::vector<PageSize> pages;
        std::size_t page;
    } cases[] = {
        {"single page", {{6000, 4000}}, 0},
        {"pyramid, largest first", {{6000, 4000}, {3000, 2000}, {1500, 1000}, {750, 500}}, 0},
        {"preview before the photo", {{160, 120}, {6000, 4000}}, 1},
        {"levels smallest first", {{76, 76}, {152, 152}, {4900, 4900}, {2450, 2450}}, 2},
        {"equal pages: the first", {{3000, 2000}, {2000, 3000}}, 0},
        {"no pages", {}, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fullResolutionPage(c.pages), c.page) << c.name;
    }
}

} // namespace
} // namespace modaro::vision
