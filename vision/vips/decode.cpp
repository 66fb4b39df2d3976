#include "vision/vips/decode.hpp"

#include "vision/libraw/raw_decode.hpp"

#include <cstring>
#include <memory>
#include <optional>
#include <string_view>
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

// The photo's header, read without decoding; nothing when libvips has no loader for it.
std::optional<vips::VImage> header(const std::string& path) {
    try {
        return vips::VImage::new_from_file(
            path.c_str(),
            vips::VImage::option()->set("access", VIPS_ACCESS_SEQUENTIAL)->set("fail", TRUE));
    } catch (const vips::VError&) {
        return std::nullopt;
    }
}

// The loader's nickname ("jpegload", "tiffload", "heifload", ...) contains `kind`.
bool loadedBy(const vips::VImage& header, std::string_view kind) {
    const char* loader = nullptr;
    if (vips_image_get_string(header.get_image(), "vips-loader", &loader) != 0 || !loader) {
        return false;
    }
    return std::string_view(loader).find(kind) != std::string_view::npos;
}

vips::VImage shrunkUpright(const std::string& path, const vips::VImage& header, int size) {
    using vips::VImage;
    // The header promises the size: an oversized promise is refused before any decode.
    const auto pixels =
        static_cast<std::uint64_t>(header.width()) * static_cast<std::uint64_t>(header.height());
    if (pixels == 0 || pixels > maximumPixelCount) {
        throw vips::VError("image too large");
    }
    if (loadedBy(header, "heif")) {
        // thumbnail() would take a HEIF's embedded preview when it is big enough; the photo
        // must come from its full image.
        return VImage::new_from_file(path.c_str())
            .autorot()
            .thumbnail_image(size,
                             VImage::option()->set("height", size)->set("size", VIPS_SIZE_DOWN));
    }
    return VImage::thumbnail(path.c_str(), size,
                             VImage::option()
                                 ->set("height", size)
                                 ->set("size", VIPS_SIZE_DOWN)
                                 ->set("fail_on", VIPS_FAIL_ON_ERROR));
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
    try {
        const auto opened = header(path.string());
        // Camera raw files are TIFF-like or of formats libvips does not read; read as TIFF
        // they would give their embedded preview.
        if (!opened || loadedBy(*opened, "tiff")) {
            if (auto raw = decodeCameraRaw(path, size, maximumPixelCount)) {
                if (auto* error = std::get_if<PhotoVisionError>(&*raw)) {
                    return *error;
                }
                return shrunk(std::get<Bitmap>(std::move(*raw)), size);
            }
        }
        if (!opened) {
            return PhotoVisionError{unreadableImage};
        }
        return toBitmap(asSRGB8(shrunkUpright(path.string(), *opened, size)));
    } catch (const vips::VError&) {
        return PhotoVisionError{unreadableImage};
    }
}

} // namespace modaro::vision
