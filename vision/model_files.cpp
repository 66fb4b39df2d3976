/*
 * Locates the model folder, checks model files against the SHA-256 sums listed in that folder's
 * SHA256SUMS, and chooses between a model and its prepared variant. checkModelFile reports the
 * first problem found as a message built by modelProblem; loadableModelFile takes the prepared
 * file only when it matches its own recorded sum. Checksums are computed with libcrypto's EVP
 * interface in 1 MiB reads.
 */
#include "vision/model_files.hpp"

#include "common/bundle.hpp"

#include <cstdlib>
#include <fstream>
#include <memory>
#include <openssl/evp.h>
#include <sstream>
#include <vector>

namespace modaro::vision {

std::filesystem::path modelsFolder() {
    // An empty MODARO_MODELS counts as unset, so the bundled folder is used.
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
    // Each line is read as a sum then a name; the first line naming the file wins, and an
    // unreadable list or no match gives nothing.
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
    // libcrypto's SHA-256 uses the processor's SHA instructions: the models of one
    // analysis (about 70 MB) are checked in a quarter of the time a portable one takes.
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                    &EVP_MD_CTX_free);
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) {
        return std::nullopt;
    }
    std::vector<char> buffer(1 << 20);
    // The final short read is digested too: the failed read leaves gcount holding the bytes it
    // got.
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        if (EVP_DigestUpdate(context.get(), buffer.data(), static_cast<std::size_t>(in.gcount())) !=
            1) {
            return std::nullopt;
        }
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context.get(), digest, &length) != 1) {
        return std::nullopt;
    }
    // Lowercase hex: a recorded sum matches only if it is written in lowercase, since the
    // comparison is plain string equality.
    static constexpr char hex[] = "0123456789abcdef";
    std::string text;
    for (unsigned int i = 0; i < length; ++i) {
        text += hex[digest[i] >> 4];
        text += hex[digest[i] & 0xF];
    }
    return text;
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
    // A file that cannot be read or hashed gives nothing, which never equals a recorded sum, so it
    // is reported as damaged.
    if (fileChecksum(file) != expected) {
        return modelProblem(file, "已损坏（SHA-256 校验不符）");
    }
    return std::nullopt;
}

std::filesystem::path loadableModelFile(const std::filesystem::path& folder,
                                        const std::string& name) {
    // An absent, unlisted or mismatched prepared file falls back to the plain name without an
    // error; the plain file is not checked here.
    const std::string prepared = name + preparedModelSuffix;
    std::error_code error;
    if (std::filesystem::is_regular_file(folder / prepared, error)) {
        const auto expected = recordedChecksum(folder, prepared);
        if (expected && fileChecksum(folder / prepared) == expected) {
            return folder / prepared;
        }
    }
    return folder / name;
}

} // namespace modaro::vision
