#include "vision/libraw/raw_decode.hpp"

#include <algorithm>
#include <cstring>
#include <libraw/libraw.h>
#include <memory>

namespace modaro::vision {

namespace {

struct ProcessedImageDeleter {
    void operator()(libraw_processed_image_t* image) const { LibRaw::dcraw_clear_mem(image); }
};

} // namespace

std::optional<std::variant<Bitmap, PhotoVisionError>>
decodeCameraRaw(const std::filesystem::path& path, int size, std::uint64_t maximumPixels) {
    auto raw = std::make_unique<LibRaw>(LIBRAW_OPTIONS_NONE);
    // LibRaw reports damaged data and memory trouble on standard error by default, which
    // belongs to the command's own message; the failure reaches us as a return code.
    raw->set_dataerror_handler([](void*, const char*, int) {}, nullptr);
    raw->set_memerror_handler([](void*, const char*, const char*) {}, nullptr);
    if (raw->open_file(path.c_str()) != LIBRAW_SUCCESS || raw->imgdata.idata.raw_count == 0) {
        return std::nullopt;
    }
    const auto& sizes = raw->imgdata.sizes;
    const auto pixels = static_cast<std::uint64_t>(sizes.width) * sizes.height;
    if (pixels == 0 || pixels > maximumPixels) {
        return PhotoVisionError{unreadableImage};
    }
    auto& params = raw->imgdata.params;
    params.output_bps = 8;
    params.output_color = 1; // sRGB
    params.use_camera_wb = 1;
    params.half_size = std::max(sizes.width, sizes.height) >= 2 * size ? 1 : 0;
    if (raw->unpack() != LIBRAW_SUCCESS || raw->dcraw_process() != LIBRAW_SUCCESS) {
        return PhotoVisionError{unreadableImage};
    }
    int error = 0;
    // The memory image is turned by the orientation the file stores.
    std::unique_ptr<libraw_processed_image_t, ProcessedImageDeleter> image(
        raw->dcraw_make_mem_image(&error));
    if (!image || error != LIBRAW_SUCCESS || image->type != LIBRAW_IMAGE_BITMAP ||
        image->colors != 3 || image->bits != 8 ||
        image->data_size != static_cast<unsigned>(image->width) * image->height * 3) {
        return PhotoVisionError{unreadableImage};
    }
    Bitmap bitmap{image->width, image->height, {}};
    bitmap.rgb.assign(image->data, image->data + image->data_size);
    return bitmap;
}

} // namespace modaro::vision
