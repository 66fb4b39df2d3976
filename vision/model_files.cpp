#include "vision/model_files.hpp"

#include "common/bundle.hpp"
#include "common/gobject_ptr.hpp"

#include <cstdlib>
#include <fstream>
#include <glib.h>
#include <memory>
#include <sstream>
#include <vector>

namespace modaro::vision {

std::filesystem::path modelsFolder() {
    if (const char* override = std::getenv("MODARO_MODELS"); override && *override) {
        return override;
    }
    return Bundle::ofRunningProgram().resourcesFolder() / "models";
}

std::string modelProblem(const std::filesystem::path& file, const std::string& detail) {
    return "模型文件 " + file.string() + " " + detail + "：请运行 " + setupCommand +
           " 重新安装模型后再试";
}

namespace {

std::optional<std::string> recordedChecksum(const std::filesystem::path& folder,
                                            const std::string& name) {
    std::ifstream list(folder / "SHA256SUMS");
    std::string line;
    while (std::getline(list, line)) {
        std::istringstream fields(line);
        std::string sum, file;
        if (fields >> sum >> file && file == name) {
            return sum;
        }
    }
    return std::nullopt;
}

std::optional<std::string> fileChecksum(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::unique_ptr<GChecksum, decltype(&g_checksum_free)> checksum(
        g_checksum_new(G_CHECKSUM_SHA256), &g_checksum_free);
    std::vector<char> buffer(1 << 20);
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        g_checksum_update(checksum.get(), reinterpret_cast<const guchar*>(buffer.data()),
                          in.gcount());
    }
    return std::string(g_checksum_get_string(checksum.get()));
}

} // namespace

std::optional<std::string> checkModelFile(const std::filesystem::path& folder,
                                          const std::string& name) {
    const auto file = folder / name;
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error)) {
        return modelProblem(file, "不存在");
    }
    const auto expected = recordedChecksum(folder, name);
    if (!expected) {
        return modelProblem(file, "没有记录的校验和（" + (folder / "SHA256SUMS").string() + "）");
    }
    if (fileChecksum(file) != expected) {
        return modelProblem(file, "已损坏（SHA-256 校验不符）");
    }
    return std::nullopt;
}

} // namespace modaro::vision
