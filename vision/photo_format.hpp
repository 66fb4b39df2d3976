#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace modaro::vision {

// How many leading bytes of a file `identifiesCameraRaw` looks at.
inline constexpr std::size_t cameraRawHeaderLength = 16;

// Whether a file's first bytes name a camera raw format by its header or container (TIFF
// and its raw variants, CR3, CRW, RAF, MRW, X3F, IIQ, ...). Raw decoders also guess some
// headerless formats from the file size alone, which turns any file of such a size (a
// text file, say) into a "photo"; only files that say what they are go to them.
bool identifiesCameraRaw(std::span<const std::uint8_t> head);

// The photo formats a run reads besides camera raw: the ordinary image types the workbench
// imports. libvips also reads matrices, CSV tables, PPM/PFM, FITS, GIF and more; a text
// file of numbers is not a photo.
enum class PhotoFormat { jpeg, png, heif, webp, tiff };

// The photo format a libvips loader reads, by the loader's nickname ("jpegload_source",
// "heifload", ...); nothing for a loader of any other format.
std::optional<PhotoFormat> photoFormatOfLoader(std::string_view loader);

// What a photo's header says about its pixels.
struct PhotoHeader {
    PhotoFormat format;
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    int bands = 3;
    int bytesPerSample = 1;
    // Progressive JPEG, Adam7-interlaced PNG.
    bool interlaced = false;
    // A JPEG's colour stored at less than full resolution (4:2:0, 4:2:2, ...).
    bool chromaSubsampled = false;
};

// A decoder may hold at most this much of one photo in memory at once. A few kilobytes
// can describe gigabytes of pixels; 1 GiB still takes a 150-megapixel progressive JPEG.
inline constexpr std::uint64_t maximumDecodingBytes = std::uint64_t{1} << 30;

// The bytes a decoder must hold at once to decode the photo, whatever size it is shrunk
// to: the whole picture where the format cannot be read in bands (an interlaced PNG, every
// coefficient of a progressive JPEG, a HEIF, a WebP), nothing beyond a few rows otherwise.
// Where the header leaves it open, the larger need is taken.
std::uint64_t bytesHeldWhileDecoding(const PhotoHeader& header);

struct PageSize {
    std::uint64_t width = 0;
    std::uint64_t height = 0;
};

// The page of a multi-page file (a TIFF) that holds the photo at full resolution: the
// largest, the first of equals. The others are reductions of it (pyramid levels,
// previews), whichever order the writer chose. 0 for no pages.
std::size_t fullResolutionPage(std::span<const PageSize> pages);

} // namespace modaro::vision
