/*
 * Wraps a caller's RGBA buffer as a 4-band 8-bit libvips image tagged sRGB, saves it as PNG with
 * the sRGB profile at the fixed compression level, and returns the bytes; every failure becomes a
 * one-line text.
 */
#include "vision/vips/png_write.hpp"

#include "vision/photo_vision_error.hpp"

#include <memory>
#include <vips/vips8>

namespace modaro::vision {

namespace {

// The first line of a libvips error text.
std::string firstLine(const char* text) {
    // A null text is read as empty, so "a\nb" gives "a" and null gives "libvips error".
    std::string line(text ? text : "");
    if (const auto end = line.find('\n'); end != std::string::npos) {
        line.erase(end);
    }
    return line.empty() ? "libvips error" : line;
}

} // namespace

std::variant<std::vector<std::uint8_t>, std::string>
encodePng(const std::vector<std::uint8_t>& rgba, int width, int height) {
    // libvips is started once per process; if that fails, every later call returns the same
    // start-up message.
    static const bool vipsStarted = VIPS_INIT("ModaroVision") == 0;
    if (!vipsStarted) {
        return "无法生成 PNG：" + firstLine(vips_error_buffer());
    }
    try {
        auto picture =
            vips::VImage::new_from_memory(const_cast<std::uint8_t*>(rgba.data()), rgba.size(),
                                          width, height, 4, VIPS_FORMAT_UCHAR)
                .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
        VipsBlob* blob = picture.pngsave_buffer(
            vips::VImage::option()->set("profile", "srgb")->set("compression", pngCompression));
        // Releases the blob's reference on every path, after its bytes are copied into the
        // returned vector.
        const std::unique_ptr<VipsArea, decltype(&vips_area_unref)> owned(VIPS_AREA(blob),
                                                                          vips_area_unref);
        std::size_t size = 0;
        const auto* bytes = static_cast<const std::uint8_t*>(vips_blob_get(blob, &size));
        return std::vector<std::uint8_t>(bytes, bytes + size);
    } catch (const vips::VError& error) {
        vips_error_clear();
        // An error text naming "profile" is reported as noSRGBColourSpace instead of the generic
        // PNG message.
        if (std::string(error.what()).find("profile") != std::string::npos) {
            return noSRGBColourSpace;
        }
        return "无法生成 PNG：" + firstLine(error.what());
    }
}

} // namespace modaro::vision
