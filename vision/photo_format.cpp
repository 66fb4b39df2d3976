#include "vision/photo_format.hpp"

#include <array>
#include <cstring>
#include <string_view>

namespace modaro::vision {

namespace {

struct Signature {
    std::size_t offset;
    std::string_view bytes;
};

using namespace std::string_view_literals;

// TIFF (DNG, CR2, NEF, ARW, PEF, SRW, 3FR, ...), Olympus ORF, Panasonic RW2 and Leica RWL,
// Canon CRW and CR3, Fujifilm RAF, Minolta MRW, Sigma X3F, Phase One IIQ, ARRI, Nokia.
constexpr std::array signatures{
    Signature{0, "II*\0"sv},    Signature{0, "MM\0*"sv},    Signature{0, "IIRO"sv},
    Signature{0, "IIRS"sv},     Signature{0, "MMOR"sv},     Signature{0, "IIU\0"sv},
    Signature{6, "HEAPCCDR"sv}, Signature{4, "ftypcrx "sv}, Signature{0, "FUJIFILM"sv},
    Signature{0, "\0MRM"sv},    Signature{0, "FOVb"sv},     Signature{0, "IIII"sv},
    Signature{0, "ARRI"sv},     Signature{0, "NOKIARAW"sv},
};

} // namespace

bool identifiesCameraRaw(std::span<const std::uint8_t> head) {
    for (const auto& signature : signatures) {
        if (head.size() >= signature.offset + signature.bytes.size() &&
            std::memcmp(head.data() + signature.offset, signature.bytes.data(),
                        signature.bytes.size()) == 0) {
            return true;
        }
    }
    return false;
}

std::optional<PhotoFormat> photoFormatOfLoader(std::string_view loader) {
    struct Loader {
        std::string_view name;
        PhotoFormat format;
    };
    static constexpr std::array loaders{
        Loader{"jpegload", PhotoFormat::jpeg}, Loader{"pngload", PhotoFormat::png},
        Loader{"heifload", PhotoFormat::heif}, Loader{"webpload", PhotoFormat::webp},
        Loader{"tiffload", PhotoFormat::tiff},
    };
    for (const auto& known : loaders) {
        // The loader reads a file, a buffer or a source: "jpegload", "jpegload_source", ...
        if (loader == known.name ||
            (loader.starts_with(known.name) && loader.substr(known.name.size()).starts_with('_'))) {
            return known.format;
        }
    }
    return std::nullopt;
}

std::uint64_t bytesHeldWhileDecoding(const PhotoHeader& header) {
    const std::uint64_t samples =
        header.width * header.height * static_cast<std::uint64_t>(header.bands);
    switch (header.format) {
    case PhotoFormat::jpeg: {
        // A progressive JPEG keeps every DCT coefficient (two bytes each) until its last
        // scan. Subsampled colour is counted as 4:2:2 (two samples a pixel), the largest of
        // the subsamplings, since the header names only whether there is one.
        const std::uint64_t perPixel = header.chromaSubsampled && header.bands == 3
                                           ? 2
                                           : static_cast<std::uint64_t>(header.bands);
        return header.interlaced ? header.width * header.height * perPixel * 2 : 0;
    }
    case PhotoFormat::png:
        return header.interlaced ? samples * static_cast<std::uint64_t>(header.bytesPerSample) : 0;
    case PhotoFormat::heif:
        return samples * static_cast<std::uint64_t>(header.bytesPerSample);
    case PhotoFormat::webp:
        // Decoded whole, with alpha.
        return header.width * header.height * 4;
    case PhotoFormat::tiff:
        return 0;
    }
    return samples;
}

std::size_t fullResolutionPage(std::span<const PageSize> pages) {
    std::size_t best = 0;
    for (std::size_t page = 1; page < pages.size(); ++page) {
        if (pages[page].width * pages[page].height > pages[best].width * pages[best].height) {
            best = page;
        }
    }
    return best;
}

} // namespace modaro::vision
