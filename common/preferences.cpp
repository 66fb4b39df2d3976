#include "common/preferences.hpp"

#include "common/gobject_ptr.hpp"

#include <glib.h>
#include <memory>
#include <sstream>
#include <system_error>

namespace modaro {
namespace {

constexpr const char* kGroup = "Preferences";
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool parses(const std::string& text) {
    KeyFilePtr probe(g_key_file_new());
    return g_key_file_load_from_data(probe.get(), text.data(), text.size(), G_KEY_FILE_NONE,
                                     nullptr);
}

// GLib refuses a whole key file for one line it cannot read (a BOM, a stray line
// before the first group), and a write would then drop every key the user had.
// Lines it cannot read are kept as comments instead, so the rest still counts and
// nothing the file held is lost when it is written again.
std::string repaired(std::string_view text) {
    if (text.starts_with(kByteOrderMark)) {
        text.remove_prefix(kByteOrderMark.size());
    }
    std::string out;
    bool inGroup = false;
    std::istringstream lines{std::string(text)};
    for (std::string line; std::getline(lines, line);) {
        bool keep = true;
        auto first = line.find_first_not_of(" \t\r");
        if (first != std::string::npos && line[first] != '#') {
            if (line[first] == '[' && parses(line + "\n")) {
                inGroup = true;
            } else {
                keep = inGroup && parses("[g]\n" + line + "\n");
            }
        }
        if (!keep) {
            out += "# ";
        }
        out += line;
        out += '\n';
    }
    return out;
}

// The key file, or nothing when the file exists but cannot be read (no right to
// read it, not a regular file): such a file is never replaced.
KeyFilePtr load(const std::filesystem::path& file) {
    KeyFilePtr keyFile(g_key_file_new());
    gchar* contents = nullptr;
    gsize length = 0;
    GError* rawError = nullptr;
    if (!g_file_get_contents(file.c_str(), &contents, &length, &rawError)) {
        GErrorPtr error(rawError);
        if (g_error_matches(error.get(), G_FILE_ERROR, G_FILE_ERROR_NOENT)) {
            return keyFile;
        }
        g_message("Preferences %s could not be read (%s); they stay as they are until it can be "
                  "read: check its owner and permissions.",
                  file.c_str(), error->message);
        return nullptr;
    }
    GCharPtr owned(contents);
    std::string_view text(contents, length);
    if (!g_key_file_load_from_data(keyFile.get(), text.data(), text.size(),
                                   G_KEY_FILE_KEEP_COMMENTS, nullptr)) {
        auto fixed = repaired(text);
        keyFile.reset(g_key_file_new());
        g_key_file_load_from_data(keyFile.get(), fixed.data(), fixed.size(),
                                  G_KEY_FILE_KEEP_COMMENTS, nullptr);
    }
    return keyFile;
}

} // namespace

std::filesystem::path Preferences::fileFor(const std::string& bundleId) {
    return std::filesystem::path(g_get_user_config_dir()) / bundleId / "preferences.ini";
}

Preferences::Preferences(std::filesystem::path file) : file_(std::move(file)) {}

std::optional<std::string> Preferences::string(const std::string& key) const {
    auto keyFile = load(file_);
    if (!keyFile) {
        return std::nullopt;
    }
    GCharPtr value(g_key_file_get_string(keyFile.get(), kGroup, key.c_str(), nullptr));
    if (!value) {
        return std::nullopt;
    }
    return std::string(value.get());
}

bool Preferences::setString(const std::string& key, const std::string& value) {
    auto keyFile = load(file_);
    if (!keyFile) {
        return false;
    }
    g_key_file_set_string(keyFile.get(), kGroup, key.c_str(), value.c_str());
    std::error_code error;
    std::filesystem::create_directories(file_.parent_path(), error);
    return g_key_file_save_to_file(keyFile.get(), file_.c_str(), nullptr);
}

} // namespace modaro
