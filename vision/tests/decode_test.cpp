/*
 * Tests the `image` function, which takes a file path and a size and returns either a `Bitmap` or
 * a `PhotoVisionError`. Each test builds its input files in a fresh folder per test: libvips
 * saves, hand-written TIFF pages through libtiff, a hand-assembled FITS file, a PNG with a patched
 * header and a minimal DNG. The tests then check the decoded dimensions and sample pixels. Most
 * inputs come from `halves`, whose red left half and blue right half show which page was picked
 * and which way the picture was turned. Inputs that should not decode are checked to fail with the
 * one fixed error message.
 */
#include "vision/vips/decode.hpp"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <tiffio.h>
#include <vips/vips8>
#include <zlib.h>

namespace modaro::vision {
namespace {

namespace fs = std::filesystem;
using vips::VImage;

// Photos made by the test in a fresh folder.
class Decoding : public testing::Test {
protected:
    // Initialises libvips before any image is built. The folder name carries the process id and
    // the test name, so concurrent runs and different tests never share files.
    void SetUp() override {
        ASSERT_EQ(VIPS_INIT("vision-decode-test"), 0);
        folder_ = fs::temp_directory_path() /
                  ("vision-decode-" + std::to_string(::getpid()) + "-" +
                   testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(folder_);
    }
    // Removes the folder together with everything the test made in it, including the FIFO and the
    // symlinks.
    void TearDown() override { fs::remove_all(folder_); }

    // Left half red, right half blue.
    static VImage halves(int width, int height) {
        // The red part is width / 2 wide and the blue part width - width / 2, so odd widths still
        // add up: a width of 5 gives 2 + 3. Adding a three-value vector to a black three-band
        // image fills each band with a constant. The final cast gives 8-bit samples.
        VImage red = VImage::black(width / 2, height, VImage::option()->set("bands", 3)) +
                     std::vector<double>{255, 0, 0};
        VImage blue = VImage::black(width - width / 2, height, VImage::option()->set("bands", 3)) +
                      std::vector<double>{0, 0, 255};
        return red.join(blue, VIPS_DIRECTION_HORIZONTAL).cast(VIPS_FORMAT_UCHAR);
    }

    fs::path path(const std::string& name) const { return folder_ / name; }

    // On an error this records a non-fatal failure and returns a default `Bitmap`. The calling
    // test keeps running, and its size checks then fail as well.
    static Bitmap decoded(const fs::path& file, int size) {
        auto result = image(file, size);
        if (auto* error = std::get_if<PhotoVisionError>(&result)) {
            ADD_FAILURE() << file << ": " << error->message;
            return {};
        }
        return std::get<Bitmap>(std::move(result));
    }

    // Always asks for size 2200. A failed ASSERT here returns only from this helper, so a loop
    // over many files goes on to the next one. The message must match the fixed text exactly.
    static void expectUnreadable(const fs::path& file) {
        auto result = image(file, 2200);
        ASSERT_TRUE(std::holds_alternative<PhotoVisionError>(result)) << file;
        EXPECT_EQ(std::get<PhotoVisionError>(result).message, "无法读取图像");
    }

    fs::path folder_;
};

TEST_F(Decoding, AppliesTheStoredOrientation) {
    // Stored sideways: 400 x 200 with a tag saying "turn 90 degrees clockwise to view".
    VImage stored = halves(400, 200).copy();
    // `copy()` gives an image of its own, so setting the orientation metadata does not touch the
    // image `halves` returned.
    stored.set("orientation", 6);
    stored.jpegsave(path("sideways.jpg").c_str());
    // Orientation 6 turns the stored 400 x 200 picture a quarter turn clockwise into 200 x 400.
    // The stored left column becomes the top row, so red is expected at y = 50 and blue at y =
    // 350. The 200 and 60 thresholds leave room for JPEG loss.
    const Bitmap upright = decoded(path("sideways.jpg"), 2200);
    ASSERT_EQ(upright.width, 200);
    ASSERT_EQ(upright.height, 400);
    // The stored left (red) half is the top of the upright picture.
    EXPECT_GT(upright.at(100, 50, 0), 200);
    EXPECT_LT(upright.at(100, 50, 2), 60);
    EXPECT_GT(upright.at(100, 350, 2), 200);
    EXPECT_LT(upright.at(100, 350, 0), 60);
}

TEST_F(Decoding, ShrinksLargePhotosAndKeepsSmallOnes) {
    struct Case {
        int width, height, size, expectedWidth, expectedHeight;
    };
    // The longest side is scaled down to `size`, and the other side is rounded. For example, 4000
    // * 2200 / 6000 = 1466.67 becomes 1467, and 600 * 900 / 1000 = 540. The 1000 x 600 photo at
    // 2200 keeps its size, so small photos are not enlarged.
    const Case cases[] = {
        {6000, 4000, 2200, 2200, 1467},
        {4000, 6000, 2200, 1467, 2200},
        {1000, 600, 2200, 1000, 600},
        {1000, 600, 900, 900, 540},
    };
    for (const auto& c : cases) {
        const auto file = path(std::to_string(c.width) + "x" + std::to_string(c.height) + ".jpg");
        halves(c.width, c.height).jpegsave(file.c_str());
        const Bitmap bitmap = decoded(file, c.size);
        EXPECT_EQ(bitmap.width, c.expectedWidth) << file;
        EXPECT_EQ(bitmap.height, c.expectedHeight) << file;
        // The pixels are packed as three bytes each, with no row padding and no alpha.
        EXPECT_EQ(bitmap.rgb.size(), static_cast<std::size_t>(bitmap.width) * bitmap.height * 3);
    }
}

TEST_F(Decoding, ReadsEveryPhotoFormat) {
    const VImage picture = halves(300, 200);
    picture.pngsave(path("p.png").c_str());
    picture.webpsave(path("p.webp").c_str());
    picture.tiffsave(path("p.tif").c_str());
    // HEVC compression makes this a HEIC file rather than an AVIF.
    picture.heifsave(path("p.heic").c_str(),
                     VImage::option()->set("compression", VIPS_FOREIGN_HEIF_COMPRESSION_HEVC));
    // Grey and with transparency: still three channels.
    picture.colourspace(VIPS_INTERPRETATION_B_W).pngsave(path("grey.png").c_str());
    // `bandjoin(255)` adds an opaque alpha band, giving four bands on disk.
    picture.bandjoin(255).pngsave(path("alpha.png").c_str());
    for (const char* name : {"p.png", "p.webp", "p.tif", "p.heic", "grey.png", "alpha.png"}) {
        const Bitmap bitmap = decoded(path(name), 2200);
        EXPECT_EQ(bitmap.width, 300) << name;
        EXPECT_EQ(bitmap.height, 200) << name;
        if (std::string(name) != "grey.png") {
            // x = 20 lies in the red half (below 150) and x = 280 in the blue half.
            EXPECT_GT(bitmap.at(20, 100, 0), 200) << name;
            EXPECT_GT(bitmap.at(280, 100, 2), 200) << name;
        }
    }
}

// A TIFF whose pages are the given pictures, in this order, each marked as the photo or as
// a reduced copy of it the way writers mark previews.
void writeTiffPages(const fs::path& file, const std::vector<std::pair<VImage, bool>>& pages) {
    // Each loop pass fills in the tags of one page and ends it with `TIFFWriteDirectory`; the next
    // `TIFFSetField` calls start the following page. The ASSERT returns from this helper if the
    // file cannot be opened.
    TIFF* tiff = TIFFOpen(file.c_str(), "w");
    ASSERT_NE(tiff, nullptr);
    for (const auto& [picture, reduced] : pages) {
        const VImage rgb = picture.cast(VIPS_FORMAT_UCHAR);
        std::size_t size = 0;
        // `write_to_memory` hands back a packed copy of the pixels that the caller frees with
        // `g_free`. The offset y * width * 3 assumes three 8-bit bands, which holds for `halves`
        // and `plain`.
        const auto* pixels = static_cast<const std::uint8_t*>(rgb.write_to_memory(&size));
        TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, reduced ? FILETYPE_REDUCEDIMAGE : 0);
        TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, rgb.width());
        TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, rgb.height());
        TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 16);
        for (int y = 0; y < rgb.height(); ++y) {
            TIFFWriteScanline(tiff, const_cast<std::uint8_t*>(pixels) + y * rgb.width() * 3, y);
        }
        g_free(const_cast<std::uint8_t*>(pixels));
        TIFFWriteDirectory(tiff);
    }
    TIFFClose(tiff);
}

// A picture with one colour.
VImage plain(int width, int height, std::vector<double> colour) {
    // Adds the colour to every pixel of a black three-band image, then casts to 8 bits.
    return (VImage::black(width, height, VImage::option()->set("bands", 3)) + colour)
        .cast(VIPS_FORMAT_UCHAR);
}

// The photo is 2400 x 1600, and each file stores smaller copies beside it in a different
// arrangement. The decoder has to read the full photo even when a preview comes first. Sizes of
// 4200 and above return it unscaled.
TEST_F(Decoding, ReadsAPyramidOrMultiPageTiffFromItsFullResolutionPage) {
    const VImage photo = halves(2400, 1600);
    // libvips' pyramids: reductions as later pages, or as sub-images of the first.
    photo.tiffsave(path("pyramid.tif").c_str(),
                   VImage::option()
                       ->set("tile", TRUE)
                       ->set("pyramid", TRUE)
                       ->set("compression", VIPS_FOREIGN_TIFF_COMPRESSION_JPEG));
    // With `subifd`, the reductions are stored as sub-images of the first page rather than as
    // later pages.
    photo.tiffsave(path("subifd.tif").c_str(),
                   VImage::option()->set("tile", TRUE)->set("pyramid", TRUE)->set("subifd", TRUE));
    // The photo, then a green preview; a green preview, then the photo.
    writeTiffPages(path("photo-preview.tif"),
                   {{photo, false}, {plain(600, 400, {0, 255, 0}), true}});
    writeTiffPages(path("preview-photo.tif"),
                   {{plain(150, 100, {0, 255, 0}), true}, {photo, false}});
    struct Case {
        const char* name;
        int size, width, height;
    };
    // The shorter side follows the same rounding as the JPEG cases: 1600 * 900 / 2400 = 600 and
    // 1600 * 500 / 2400 = 333.3, which becomes 333.
    const Case cases[] = {
        {"pyramid.tif", 4200, 2400, 1600},       {"pyramid.tif", 2200, 2200, 1467},
        {"pyramid.tif", 900, 900, 600},          {"subifd.tif", 4200, 2400, 1600},
        {"subifd.tif", 2200, 2200, 1467},        {"photo-preview.tif", 4200, 2400, 1600},
        {"photo-preview.tif", 500, 500, 333},    {"preview-photo.tif", 4200, 2400, 1600},
        {"preview-photo.tif", 2200, 2200, 1467},
    };
    for (const auto& c : cases) {
        const Bitmap bitmap = decoded(path(c.name), c.size);
        EXPECT_EQ(bitmap.width, c.width) << c.name << " at " << c.size;
        EXPECT_EQ(bitmap.height, c.height) << c.name << " at " << c.size;
        // The colour checks run only when the width matched, so an empty bitmap from a failed
        // decode is not indexed. The points at a quarter and three quarters of the width fall in
        // the red and blue halves. A low green value rules out the green preview.
        if (bitmap.width == c.width) {
            // The photo's red and blue halves, not the green preview.
            EXPECT_GT(bitmap.at(c.width / 4, c.height / 2, 0), 200) << c.name;
            EXPECT_LT(bitmap.at(c.width / 4, c.height / 2, 1), 60) << c.name;
            EXPECT_GT(bitmap.at(c.width * 3 / 4, c.height / 2, 2), 200) << c.name;
        }
    }
}

TEST_F(Decoding, ReadsOnlyPhotoFormats) {
    // libvips reads all of these; none is a photo.
    {
        // The text file holds a header of 3 columns and 2 rows, followed by the values; the CSV
        // holds the same numbers separated by commas.
        std::ofstream(path("numbers.txt")) << "3 2\n0 255 0\n255 0 255\n";
        std::ofstream(path("table.csv")) << "0,255,0\n255,0,255\n";
    }
    const VImage picture = halves(300, 200);
    picture.matrixsave(path("picture.mat").c_str());
    picture.ppmsave(path("picture.ppm").c_str());
    // A float image makes `ppmsave` write the float variant of the format, here named .pfm.
    picture.cast(VIPS_FORMAT_FLOAT).ppmsave(path("picture.pfm").c_str());
    picture.vipssave(path("picture.v").c_str());
    picture.radsave(path("picture.hdr").c_str());
    picture.gifsave(path("picture.gif").c_str());
    {
        // FITS by hand: libvips' own writer is blocked once a photo has been decoded.
        std::string fits;
        // Each FITS header card is padded with spaces to 80 characters.
        for (const char* card : {"SIMPLE  =                    T", "BITPIX  =                    8",
                                 "NAXIS   =                    2", "NAXIS1  =                  300",
                                 "NAXIS2  =                  200", "END"}) {
            fits += std::string(card) + std::string(80 - std::strlen(card), ' ');
        }
        // The header block is padded to 2880 bytes. It is followed by 300 * 200 data bytes, one
        // per 8-bit pixel. The total of 2880 + 60000 = 62880 is then padded with zeros up to 22
        // blocks of 2880, which is 63360 bytes.
        fits.resize(2880, ' ');
        fits += std::string(300 * 200, '\x80');
        fits.resize(2880 * 22, '\0');
        std::ofstream(path("picture.fits"), std::ios::binary) << fits;
    }
    std::ofstream(path("picture.svg"))
        << R"(<svg xmlns="http://www.w3.org/2000/svg" width="300" height="200">)"
        << R"(<rect width="300" height="200" fill="red"/></svg>)";
    for (const char* name :
         {"numbers.txt", "table.csv", "picture.mat", "picture.ppm", "picture.pfm", "picture.v",
          "picture.hdr", "picture.gif", "picture.fits", "picture.svg"}) {
        expectUnreadable(path(name));
    }
}

// A text file of exactly `size` bytes.
void writeText(const fs::path& file, std::size_t size) {
    // Repeats one line until the text reaches `size`, then cuts it to exactly `size` bytes.
    std::string text;
    while (text.size() < size) {
        text += "not a photo, just some notes\n";
    }
    text.resize(size);
    std::ofstream(file, std::ios::binary) << text;
}

TEST_F(Decoding, EveryFailureIsUnreadable) {
    // The file has a .jpg name but holds text, so the name alone must not make it decode.
    std::ofstream(path("notes.jpg")) << "not a photo\n";
    // Sizes that raw decoders take for headerless sensor dumps.
    writeText(path("notes-460800.txt"), 460800);
    writeText(path("notes-3840000.txt"), 3840000);
    // Neither blocks: a FIFO without a writer, a device that never ends.
    ASSERT_EQ(::mkfifo(path("fifo.jpg").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", path("zero.jpg"));
    halves(600, 400).jpegsave(path("whole.jpg").c_str());
    {
        std::ifstream whole(path("whole.jpg"), std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(whole)), {});
        // Keeps the first third of a valid JPEG: its header is sound, but the scan data ends
        // early.
        std::ofstream(path("truncated.jpg"), std::ios::binary) << bytes.substr(0, bytes.size() / 3);
    }
    // Creates a zero-byte file.
    std::ofstream(path("empty.png"));
    // missing.jpg is never created, so it stands for a path that does not exist.
    for (const char* name : {"notes.jpg", "notes-460800.txt", "notes-3840000.txt", "missing.jpg",
                             "truncated.jpg", "empty.png", "fifo.jpg", "zero.jpg"}) {
        expectUnreadable(path(name));
    }
    // The test folder itself, a directory, must fail with the same message.
    expectUnreadable(folder_);
    expectUnreadable("/dev/zero");
}

TEST_F(Decoding, ReadsTheNamedFileWhateverItsName) {
    // A name ending in "[...]" is a file name, never load options for another file.
    halves(600, 400).jpegsave(path("b.jpg").c_str());
    halves(300, 200).jpegsave(path("small.jpg").c_str());
    // A name with no extension that ends in "[1]", holding the 300-pixel-wide JPEG.
    fs::copy_file(path("small.jpg"), path("look[1]"));
    // If "[shrink=4]" were read as load options, this would load the 600-wide b.jpg shrunk to 150.
    // Getting 300 shows the copied small file was read.
    fs::copy_file(path("small.jpg"), path("b.jpg[shrink=4]"));
    // The symlink is followed to small.jpg.
    fs::create_symlink(path("small.jpg"), path("link.jpg"));
    for (const char* name : {"look[1]", "b.jpg[shrink=4]", "link.jpg"}) {
        EXPECT_EQ(decoded(path(name), 2200).width, 300) << name;
    }
    // Only b.jpg exists: no other file stands in for the missing name.
    expectUnreadable(path("b.jpg[shrink=2]"));
}

// A PNG whose header claims width x height pixels, followed by a little real data.
void writeBombPng(const fs::path& file, std::uint32_t width, std::uint32_t height) {
    // Starts from a real 64 x 64 PNG, so everything but the claimed size is valid.
    VImage::black(64, 64, VImage::option()->set("bands", 3))
        .cast(VIPS_FORMAT_UCHAR)
        .pngsave(file.c_str());
    std::fstream png(file, std::ios::in | std::ios::out | std::ios::binary);
    // IHDR's width and height follow the 8-byte signature, the length and the type.
    const unsigned char size[8] = {
        static_cast<unsigned char>(width >> 24),  static_cast<unsigned char>(width >> 16),
        static_cast<unsigned char>(width >> 8),   static_cast<unsigned char>(width),
        static_cast<unsigned char>(height >> 24), static_cast<unsigned char>(height >> 16),
        static_cast<unsigned char>(height >> 8),  static_cast<unsigned char>(height)};
    png.seekp(16);
    png.write(reinterpret_cast<const char*>(size), sizeof size);
    // The chunk's checksum covers its type and data, so the header reads as valid.
    unsigned char chunk[17];
    // Reads the 4-byte chunk type and the 13 data bytes from offset 12; 12 + 17 = 29 is where the
    // chunk's CRC starts. The read comes after the size was written, so the checksum covers the
    // new values.
    png.seekg(12);
    png.read(reinterpret_cast<char*>(chunk), sizeof chunk);
    // This is zlib's CRC-32, started from 0, which is the checksum PNG chunks use.
    const auto crc = static_cast<std::uint32_t>(crc32(0, chunk, sizeof chunk));
    const unsigned char crcBytes[4] = {
        static_cast<unsigned char>(crc >> 24), static_cast<unsigned char>(crc >> 16),
        static_cast<unsigned char>(crc >> 8), static_cast<unsigned char>(crc)};
    png.seekp(29);
    png.write(reinterpret_cast<const char*>(crcBytes), sizeof crcBytes);
}

TEST_F(Decoding, RefusesDecompressionBombsBeforeDecoding) {
    // Claimed sizes: 100000 x 100000 is 10^10 pixels, 1000000 x 300 is 3 * 10^8, and 20000 x 12501
    // is 250,020,000, one row more than 20000 x 12500.
    writeBombPng(path("bomb.png"), 100000, 100000);
    writeBombPng(path("wide.png"), 1000000, 300);
    writeBombPng(path("just-over.png"), 20000, 12501);
    // The header is sound: a size under the limit reads it and fails only on the data.
    writeBombPng(path("under.png"), 64, 64);
    // Rewriting 64 x 64 over a 64 x 64 PNG leaves its bytes unchanged, which shows the patching
    // itself keeps a PNG readable.
    EXPECT_EQ(decoded(path("under.png"), 2200).width, 64);
    for (const char* name : {"bomb.png", "wide.png", "just-over.png"}) {
        // The time is printed for inspection only; no limit on it is asserted.
        const auto started = std::chrono::steady_clock::now();
        expectUnreadable(path(name));
        std::printf(
            "%s refused after %.3f s\n", name,
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    }
}

// A minimal DNG: a small green RGB preview in the main image and, in a sub-image, the sensor
// data of a grey scene whose left half is ten times brighter than its right half.
class DngWriter {
public:
    // Bytes are laid out in this order: the 8-byte header, the 16 x 8 preview, the sensor data,
    // the raw IFD and then the main IFD. The raw IFD is written first because the main IFD's tag
    // 330 needs its offset. Header bytes 4 to 7 stay zero until the main IFD's offset is known.
    void write(const fs::path& file, int width, int height, int orientation) {
        bytes_.assign(8, 0);
        // "II" marks the file as little-endian, and 42 is the TIFF magic number.
        const char header[4] = {'I', 'I', 42, 0};
        std::memcpy(bytes_.data(), header, 4);
        const std::uint32_t preview = offset();
        // 16 * 8 pixels of green, three bytes each, which is 384 bytes.
        for (int i = 0; i < 16 * 8; ++i) {
            bytes_.insert(bytes_.end(), {0, 255, 0});
        }
        const std::uint32_t sensor = offset();
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                // Samples are 16-bit little-endian: 50000 in the left half and 5000 in the right,
                // a ratio of ten.
                const std::uint16_t value = x < width / 2 ? 50000 : 5000;
                bytes_.insert(bytes_.end(), {static_cast<std::uint8_t>(value & 0xff),
                                             static_cast<std::uint8_t>(value >> 8)});
            }
        }
        // The raw IFD is marked as the full image (254 = 0), with one 16-bit sample per pixel in a
        // single strip of width * height * 2 bytes. It has a 2 x 2 colour filter pattern {0, 1, 1,
        // 2}, a black level of 0 and a white level of 65535.
        const std::uint32_t rawIfd = ifd({
            {254, 4, {0}},
            {256, 4, {static_cast<std::uint32_t>(width)}},
            {257, 4, {static_cast<std::uint32_t>(height)}},
            {258, 3, {16}},
            {259, 3, {1}},
            {262, 3, {32803}},
            {273, 4, {sensor}},
            {277, 3, {1}},
            {278, 4, {static_cast<std::uint32_t>(height)}},
            {279, 4, {static_cast<std::uint32_t>(width * height * 2)}},
            {284, 3, {1}},
            {33421, 3, {2, 2}},
            {33422, 1, {0, 1, 1, 2}},
            {50714, 4, {0}},
            {50717, 4, {65535}},
        });
        // The main IFD is marked as reduced (254 = 1) and holds the three-channel preview and the
        // orientation. Tag 330 points to the raw IFD as its sub-image.
        const std::uint32_t mainIfd = ifd({
            {254, 4, {1}},
            {256, 4, {16}},
            {257, 4, {8}},
            {258, 3, {8, 8, 8}},
            {259, 3, {1}},
            {262, 3, {2}},
            {271, 2, text("Modaro")},
            {272, 2, text("Test")},
            {273, 4, {preview}},
            {274, 3, {static_cast<std::uint32_t>(orientation)}},
            {277, 3, {3}},
            {278, 4, {8}},
            {279, 4, {16 * 8 * 3}},
            {284, 3, {1}},
            {330, 4, {rawIfd}},
            {50706, 1, {1, 4, 0, 0}},
            {50707, 1, {1, 1, 0, 0}},
            {50708, 2, text("Modaro Test")},
            {50721, 10, {1, 1, 0, 1, 0, 1, 0, 1, 1, 1, 0, 1, 0, 1, 0, 1, 1, 1}},
            {50728, 5, {1, 1, 1, 1, 1, 1}},
            {50778, 3, {21}},
        });
        std::memcpy(bytes_.data() + 4, &mainIfd, 4);
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes_.data()),
                   static_cast<std::streamsize>(bytes_.size()));
    }

private:
    struct Entry {
        std::uint16_t tag;
        std::uint16_t type;
        std::vector<std::uint32_t> values; // rationals as numerator, denominator pairs
    };

    // One value per character, plus a terminating NUL that counts toward the entry's length:
    // "Test" gives 5.
    static std::vector<std::uint32_t> text(const std::string& value) {
        std::vector<std::uint32_t> chars(value.begin(), value.end());
        chars.push_back(0);
        return chars;
    }

    // The offset at which the next appended bytes will land.
    std::uint32_t offset() const { return static_cast<std::uint32_t>(bytes_.size()); }

    // Each value is written little-endian in its type's width: 1 byte for types 1 and 2, 2 bytes
    // for type 3, and 4 bytes otherwise. A rational therefore takes 8 bytes, 4 for its numerator
    // and 4 for its denominator.
    static std::vector<std::uint8_t> encoded(const Entry& e) {
        std::vector<std::uint8_t> out;
        for (std::uint32_t v : e.values) {
            const int width = (e.type == 1 || e.type == 2) ? 1 : e.type == 3 ? 2 : 4;
            for (int b = 0; b < width; ++b) {
                out.push_back(static_cast<std::uint8_t>(v >> (8 * b)));
            }
        }
        return out;
    }

    // Writes an IFD with its out-of-line values after it; gives its offset.
    std::uint32_t ifd(std::vector<Entry> entries) {
        // Pads the buffer to an even offset before the IFD starts.
        if (bytes_.size() % 2) {
            bytes_.push_back(0);
        }
        const std::uint32_t start = offset();
        // Out-of-line values start right after the entry count (2 bytes), the 12-byte entries and
        // the 4-byte next-IFD offset. For the raw IFD's 15 entries that is start + 186.
        std::uint32_t extra = start + 2 + 12 * static_cast<std::uint32_t>(entries.size()) + 4;
        std::vector<std::uint8_t> table, tail;
        const auto put = [](std::vector<std::uint8_t>& out, std::uint32_t v, int width) {
            for (int b = 0; b < width; ++b) {
                out.push_back(static_cast<std::uint8_t>(v >> (8 * b)));
            }
        };
        put(table, static_cast<std::uint32_t>(entries.size()), 2);
        for (const auto& e : entries) {
            const auto data = encoded(e);
            const bool rational = e.type == 5 || e.type == 10;
            put(table, e.tag, 2);
            put(table, e.type, 2);
            // The count is in elements, not bytes. The 18 values of tag 50721 give 9 rationals,
            // and a 3-value type-3 entry gives 6 / 2 = 3.
            put(table,
                static_cast<std::uint32_t>(rational
                                               ? e.values.size() / 2
                                               : data.size() / ((e.type == 1 || e.type == 2) ? 1
                                                                : e.type == 3                ? 2
                                                                                             : 4)),
                4);
            // Values of up to four bytes sit in the entry itself, left-aligned and padded with
            // zeros; longer ones get an offset into the tail.
            if (data.size() <= 4) {
                auto inline_data = data;
                inline_data.resize(4, 0);
                table.insert(table.end(), inline_data.begin(), inline_data.end());
            } else {
                put(table, extra + static_cast<std::uint32_t>(tail.size()), 4);
                tail.insert(tail.end(), data.begin(), data.end());
                // Keeps each tail value at an even offset.
                if (tail.size() % 2) {
                    tail.push_back(0);
                }
            }
        }
        // A next-IFD offset of 0: the two IFDs are linked only through tag 330.
        put(table, 0, 4);
        bytes_.insert(bytes_.end(), table.begin(), table.end());
        bytes_.insert(bytes_.end(), tail.begin(), tail.end());
        return start;
    }

    std::vector<std::uint8_t> bytes_;
};

// The sum of the three channels, from 0 to 765, compares how bright two points are whatever colour
// the raw processing gives.
int brightness(const Bitmap& b, int x, int y) {
    return b.at(x, y, 0) + b.at(x, y, 1) + b.at(x, y, 2);
}

TEST_F(Decoding, ReadsCameraRawFromTheSensorDataUpright) {
    DngWriter().write(path("level.dng"), 600, 400, 1);
    DngWriter().write(path("sideways.dng"), 600, 400, 6);
    const Bitmap level = decoded(path("level.dng"), 2200);
    // The sensor data's size, not the 16 x 8 preview's; the bright half on the left.
    ASSERT_EQ(level.width, 600);
    ASSERT_EQ(level.height, 400);
    // A margin of 100 between the halves allows for processing.
    EXPECT_GT(brightness(level, 150, 200), brightness(level, 450, 200) + 100);
    const Bitmap upright = decoded(path("sideways.dng"), 2200);
    ASSERT_EQ(upright.width, 400);
    ASSERT_EQ(upright.height, 600);
    // After the quarter turn, the bright left half is on top: y = 150 against y = 450.
    EXPECT_GT(brightness(upright, 200, 150), brightness(upright, 200, 450) + 100);
    // Shrunk: binned sensor data, then scaled to the size asked for.
    const Bitmap small = decoded(path("level.dng"), 200);
    // 600 x 400 scaled to 200 gives 400 * 200 / 600 = 133.3, which becomes 133.
    EXPECT_EQ(small.width, 200);
    EXPECT_EQ(small.height, 133);
}

} // namespace
} // namespace modaro::vision
