#include "vision/vips/png_write.hpp"

#include "vision/photo_vision_error.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vips/vips8>

namespace modaro::vision {

namespace {

std::string failure(const std::filesystem::path& output, const std::string& reason) {
    return "无法写入 PNG 文件“" + output.string() + "”：" + reason;
}

// The first line of a libvips error text.
std::string firstLine(const char* text) {
    std::string line(text ? text : "");
    if (const auto end = line.find('\n'); end != std::string::npos) {
        line.erase(end);
    }
    return line.empty() ? "libvips error" : line;
}

// A new, empty file beside `output` (same folder, so the final rename stays on one file
// system), removed again unless it is kept.
class TemporaryFile {
public:
    explicit TemporaryFile(const std::filesystem::path& output) {
        const auto folder = output.has_parent_path() ? output.parent_path() : ".";
        path_ = (folder / ("." + output.filename().string() + ".XXXXXX")).string();
        descriptor_ = ::mkostemp(path_.data(), O_CLOEXEC);
        created_ = descriptor_ >= 0;
        if (created_) {
            // mkstemp makes the file private; the result gets the usual permissions.
            const mode_t mask = ::umask(0);
            ::umask(mask);
            ::fchmod(descriptor_, 0666 & ~mask);
        }
    }
    ~TemporaryFile() {
        if (descriptor_ >= 0) {
            ::close(descriptor_);
        }
        if (created_ && !kept_) {
            ::unlink(path_.c_str());
        }
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    bool isOpen() const { return descriptor_ >= 0; }
    int descriptor() const { return descriptor_; }
    const std::string& path() const { return path_; }
    // Flushes and closes the file; errno tells why when it fails.
    bool close() {
        const bool synced = ::fsync(descriptor_) == 0;
        const int saved = errno;
        const bool closed = ::close(descriptor_) == 0;
        descriptor_ = -1;
        if (!synced) {
            errno = saved;
        }
        return synced && closed;
    }
    void keep() { kept_ = true; }

private:
    std::string path_;
    int descriptor_ = -1;
    bool created_ = false;
    bool kept_ = false;
};

} // namespace

std::optional<std::string> writePng(const std::filesystem::path& output,
                                    const std::vector<std::uint8_t>& rgba, int width, int height) {
    if (output.empty() || !output.has_filename()) {
        return failure(output, std::strerror(EISDIR));
    }
    static const bool vipsStarted = VIPS_INIT("ModaroVision") == 0;
    if (!vipsStarted) {
        return failure(output, firstLine(vips_error_buffer()));
    }
    TemporaryFile temporary(output);
    if (!temporary.isOpen()) {
        return failure(output, std::strerror(errno));
    }
    try {
        auto picture =
            vips::VImage::new_from_memory(const_cast<std::uint8_t*>(rgba.data()), rgba.size(),
                                          width, height, 4, VIPS_FORMAT_UCHAR)
                .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
        auto target = vips::VTarget::new_to_descriptor(temporary.descriptor());
        errno = 0;
        picture.pngsave_target(
            target,
            vips::VImage::option()->set("profile", "srgb")->set("compression", pngCompression));
    } catch (const vips::VError& error) {
        const int saved = errno;
        vips_error_clear();
        if (std::string(error.what()).find("profile") != std::string::npos) {
            return noSRGBColourSpace;
        }
        return failure(output, saved != 0 ? std::strerror(saved) : firstLine(error.what()));
    }
    if (!temporary.close()) {
        return failure(output, std::strerror(errno));
    }
    if (::rename(temporary.path().c_str(), output.c_str()) != 0) {
        return failure(output, std::strerror(errno));
    }
    temporary.keep();
    return std::nullopt;
}

} // namespace modaro::vision
