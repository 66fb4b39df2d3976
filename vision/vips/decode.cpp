#include "vision/vips/decode.hpp"

#include "vision/libraw/raw_decode.hpp"
#include "vision/photo_format.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include <vips/vips8>

namespace modaro::vision {

namespace {

struct VipsStarted {
    VipsStarted() {
        if (VIPS_INIT("ModaroVision") == 0) {
            // Photos come from anywhere: keep the loaders libvips marks as unsafe for
            // untrusted files (ImageMagick, MATLAB, ...) out of reach.
            vips_block_untrusted_set(TRUE);
            // Each run decodes one photo once; the operation cache only costs memory.
            vips_cache_set_max(0);
            // Standard error carries only the command's own message; libvips reports its
            // failures to us as errors anyway.
            g_log_set_handler(
                "VIPS",
                static_cast<GLogLevelFlags>(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_MESSAGE |
                                            G_LOG_LEVEL_INFO | G_LOG_LEVEL_DEBUG),
                [](const gchar*, GLogLevelFlags, const gchar*, gpointer) {}, nullptr);
        }
    }
};

// The photo file, open for reading. Only a regular file (after following links) counts:
// a FIFO or a device such as /dev/zero would block or never end. Opening without blocking
// keeps a FIFO without a writer from holding the run before it is looked at.
class PhotoFile {
public:
    explicit PhotoFile(const std::filesystem::path& path)
        : descriptor_(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)) {
        struct stat status {};
        if (descriptor_ >= 0 && (::fstat(descriptor_, &status) != 0 || !S_ISREG(status.st_mode))) {
            ::close(descriptor_);
            descriptor_ = -1;
        }
    }
    ~PhotoFile() {
        if (descriptor_ >= 0) {
            ::close(descriptor_);
        }
    }
    PhotoFile(const PhotoFile&) = delete;
    PhotoFile& operator=(const PhotoFile&) = delete;

    bool isOpen() const { return descriptor_ >= 0; }
    int descriptor() const { return descriptor_; }

    // The file's first bytes (fewer for a shorter file).
    std::vector<std::uint8_t> head(std::size_t length) const {
        std::vector<std::uint8_t> bytes(length);
        const ssize_t count = ::pread(descriptor_, bytes.data(), length, 0);
        bytes.resize(count > 0 ? static_cast<std::size_t>(count) : 0);
        return bytes;
    }

private:
    int descriptor_;
};

// The loader libvips picks for the file from its first bytes ("jpegload_source", ...);
// nothing when none reads it.
std::optional<std::string_view> loaderOf(const vips::VSource& source) {
    const char* name = vips_foreign_find_load_source(source.get_source());
    if (!name) {
        vips_error_clear();
        return std::nullopt;
    }
    const char* nickname = vips_nickname_find(g_type_from_name(name));
    if (!nickname) {
        return std::nullopt;
    }
    return std::string_view(nickname);
}

// The header of one page, read without decoding; nothing when libvips cannot read it.
// libvips reads the open file itself: given a file name it would take a trailing "[...]"
// as load options and so read another file, or fail on a name like "look[1]".
std::optional<vips::VImage> header(const vips::VSource& source, int page) {
    try {
        return vips::VImage::new_from_source(source, "",
                                             vips::VImage::option()
                                                 ->set("access", VIPS_ACCESS_SEQUENTIAL)
                                                 ->set("fail", TRUE)
                                                 ->set("page", page));
    } catch (const vips::VError&) {
        vips_error_clear();
        return std::nullopt;
    }
}

// A TIFF holds its pages in the writer's order: a pyramid's reductions or a preview may
// come before or after the photo itself. Only so many pages are looked at: each look walks
// the file's page chain from its start.
constexpr int maximumTiffPages = 64;

int tiffFullResolutionPage(const vips::VSource& source, const vips::VImage& first) {
    int count = 1;
    if (first.get_typeof("n-pages") == G_TYPE_INT) {
        count = std::clamp(first.get_int("n-pages"), 1, maximumTiffPages);
    }
    std::vector<PageSize> pages;
    for (int page = 0; page < count; ++page) {
        const auto opened = page == 0 ? std::optional(first) : header(source, page);
        if (!opened) {
            break;
        }
        pages.push_back({static_cast<std::uint64_t>(opened->width()),
                         static_cast<std::uint64_t>(opened->height())});
    }
    return static_cast<int>(fullResolutionPage(pages));
}

PhotoHeader photoHeader(PhotoFormat format, const vips::VImage& header) {
    const auto flag = [&](const char* name) {
        return header.get_typeof(name) == G_TYPE_INT && header.get_int(name) != 0;
    };
    const auto text = [&](const char* name) -> std::string {
        return header.get_typeof(name) == VIPS_TYPE_REF_STRING ? header.get_string(name) : "";
    };
    const auto subsampling = text("jpeg-chroma-subsample");
    return {format,
            static_cast<std::uint64_t>(header.width()),
            static_cast<std::uint64_t>(header.height()),
            header.bands(),
            static_cast<int>(vips_format_sizeof(header.format())),
            flag("interlaced"),
            !subsampling.empty() && subsampling != "4:4:4"};
}

// Whether decoding the photo stays within the bounds; refused before any pixel is decoded,
// since a small file can claim billions of pixels (a decompression bomb).
bool withinBounds(const PhotoHeader& header) {
    const auto pixels = header.width * header.height;
    return pixels > 0 && pixels <= maximumPixelCount &&
           bytesHeldWhileDecoding(header) <= maximumDecodingBytes;
}

vips::VImage shrunkUpright(const vips::VSource& source, PhotoFormat format, int page, int size) {
    using vips::VImage;
    const auto shrink = VImage::option()->set("height", size)->set("size", VIPS_SIZE_DOWN);
    if (format == PhotoFormat::heif || format == PhotoFormat::tiff) {
        // thumbnail() would take a HEIF's embedded preview, or a TIFF's reduced page, when
        // it is big enough; the photo must come from its full image.
        return VImage::new_from_source(source, "",
                                       VImage::option()->set("page", page)->set("fail", TRUE))
            .autorot()
            .thumbnail_image(size, shrink);
    }
    // For a source, libvips takes the loader's options from the option string only: its
    // own "fail_on" would be ignored and a truncated photo decoded in part.
    return VImage::thumbnail_source(source, size, shrink->set("option_string", "fail_on=error"));
}

vips::VImage asSRGB8(vips::VImage picture) {
    if (picture.interpretation() != VIPS_INTERPRETATION_sRGB) {
        picture = picture.colourspace(VIPS_INTERPRETATION_sRGB);
    }
    if (picture.has_alpha()) {
        picture = picture.flatten(
            vips::VImage::option()->set("background", std::vector<double>{255, 255, 255}));
    }
    if (picture.bands() > 3) {
        picture = picture.extract_band(0, vips::VImage::option()->set("n", 3));
    }
    if (picture.format() != VIPS_FORMAT_UCHAR) {
        picture = picture.cast(VIPS_FORMAT_UCHAR);
    }
    return picture;
}

std::variant<Bitmap, PhotoVisionError> toBitmap(vips::VImage picture) {
    if (picture.bands() != 3) {
        return PhotoVisionError{unreadableImage};
    }
    Bitmap bitmap{picture.width(), picture.height(), {}};
    bitmap.rgb.resize(static_cast<std::size_t>(bitmap.width) * bitmap.height * 3);
    // libvips renders straight into the bitmap's pixels: a 24 MP photo at 2200 px is
    // about 10 MB, and one more copy of it shows in every run.
    vips::VImage target = vips::VImage::new_from_memory(
        bitmap.rgb.data(), bitmap.rgb.size(), bitmap.width, bitmap.height, 3, VIPS_FORMAT_UCHAR);
    picture.write(target);
    return bitmap;
}

std::variant<Bitmap, PhotoVisionError> shrunk(Bitmap full, int size) {
    vips::VImage picture = vips::VImage::new_from_memory(
        full.rgb.data(), full.rgb.size(), full.width, full.height, 3, VIPS_FORMAT_UCHAR);
    return toBitmap(picture.thumbnail_image(
        size, vips::VImage::option()->set("height", size)->set("size", VIPS_SIZE_DOWN)));
}

} // namespace

std::variant<Bitmap, PhotoVisionError> image(const std::filesystem::path& path, int size) {
    static const VipsStarted started;
    const PhotoFile file(path);
    if (!file.isOpen()) {
        return PhotoVisionError{unreadableImage};
    }
    try {
        // Camera raw files are TIFF-like or of formats libvips does not read; read as TIFF
        // they would give their embedded preview.
        if (identifiesCameraRaw(file.head(cameraRawHeaderLength))) {
            if (auto raw = decodeCameraRaw(path, size, maximumPixelCount)) {
                if (auto* error = std::get_if<PhotoVisionError>(&*raw)) {
                    return *error;
                }
                return shrunk(std::get<Bitmap>(std::move(*raw)), size);
            }
        }
        const auto source = vips::VSource::new_from_descriptor(file.descriptor());
        const auto loader = loaderOf(source);
        const auto format = loader ? photoFormatOfLoader(*loader) : std::nullopt;
        if (!format) {
            return PhotoVisionError{unreadableImage};
        }
        auto opened = header(source, 0);
        if (!opened) {
            return PhotoVisionError{unreadableImage};
        }
        int page = 0;
        if (*format == PhotoFormat::tiff) {
            page = tiffFullResolutionPage(source, *opened);
            if (page != 0) {
                opened = header(source, page);
            }
        }
        if (!opened || !withinBounds(photoHeader(*format, *opened))) {
            return PhotoVisionError{unreadableImage};
        }
        return toBitmap(asSRGB8(shrunkUpright(source, *format, page, size)));
    } catch (const vips::VError&) {
        return PhotoVisionError{unreadableImage};
    }
}

} // namespace modaro::vision
