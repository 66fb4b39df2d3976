#include "common/preferences.hpp"

#include "common/gobject_ptr.hpp"

#include <glib.h>
#include <memory>
#include <system_error>

namespace modaro {
namespace {

constexpr const char* kGroup = "Preferences";

KeyFilePtr load(const std::filesystem::path& file) {
    KeyFilePtr keyFile(g_key_file_new());
    // A missing or damaged file simply means nothing was stored yet.
    g_key_file_load_from_file(keyFile.get(), file.c_str(), G_KEY_FILE_KEEP_COMMENTS, nullptr);
    return keyFile;
}

} // namespace

std::filesystem::path Preferences::fileFor(const std::string& bundleId) {
    return std::filesystem::path(g_get_user_config_dir()) / bundleId / "preferences.ini";
}

Preferences::Preferences(std::filesystem::path file) : file_(std::move(file)) {}

std::optional<std::string> Preferences::string(const std::string& key) const {
    auto keyFile = load(file_);
    GCharPtr value(g_key_file_get_string(keyFile.get(), kGroup, key.c_str(), nullptr));
    if (!value) {
        return std::nullopt;
    }
    return std::string(value.get());
}

bool Preferences::setString(const std::string& key, const std::string& value) {
    auto keyFile = load(file_);
    g_key_file_set_string(keyFile.get(), kGroup, key.c_str(), value.c_str());
    std::error_code error;
    std::filesystem::create_directories(file_.parent_path(), error);
    return g_key_file_save_to_file(keyFile.get(), file_.c_str(), nullptr);
}

} // namespace modaro
