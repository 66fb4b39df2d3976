#include "picker/gtk/folder_icon.hpp"

#include "common/gdk_pixbuf/pixbuf_surface.hpp"
#include "common/gobject_ptr.hpp"
#include "picker/cairo/png_file.hpp"
#include "picker/file_uris.hpp"
#include "picker/folder_icon_marks.hpp"
#include "picker/tint.hpp"

#include <cstdint>
#include <filesystem>
#include <gtk/gtk.h>
#include <optional>
#include <unistd.h>

namespace modaro::picker {

namespace {

constexpr int iconPixelSize = 512;
constexpr const char* iconFileName = ".modaro-folder-icon.png";
constexpr const char* customIconAttribute = "metadata::custom-icon";

// The desktop's icon theme; without a display, the theme this desktop ships by default.
GObjectPtr<GtkIconTheme> desktopIconTheme() {
    // Only the display's settings are needed, not GDK's GL set-up at display start-up.
    g_setenv("GDK_DEBUG", "gl-disable", FALSE);
    if (gtk_init_check()) {
        if (GdkDisplay* display = gdk_display_get_default()) {
            return GObjectPtr<GtkIconTheme>::retain(gtk_icon_theme_get_for_display(display));
        }
    }
    auto theme = GObjectPtr<GtkIconTheme>::adopt(gtk_icon_theme_new());
    gtk_icon_theme_set_theme_name(theme.get(), "Adwaita");
    return theme;
}

std::optional<std::string> genericFolderIconFile() {
    auto theme = desktopIconTheme();
    auto icon = GObjectPtr<GIcon>::adopt(g_content_type_get_icon("inode/directory"));
    if (!icon) {
        return std::nullopt;
    }
    auto paintable = GObjectPtr<GtkIconPaintable>::adopt(gtk_icon_theme_lookup_by_gicon(
        theme.get(), icon.get(), iconPixelSize, 1, GTK_TEXT_DIR_NONE, GtkIconLookupFlags(0)));
    if (!paintable) {
        return std::nullopt;
    }
    auto file = GObjectPtr<GFile>::adopt(gtk_icon_paintable_get_file(paintable.get()));
    if (!file) {
        return std::nullopt;
    }
    GCharPtr path(g_file_get_path(file.get()));
    // GTK answers a failed lookup with its built-in "missing image" resource, not a file.
    if (!path) {
        return std::nullopt;
    }
    return std::string(path.get());
}

// The icon as premultiplied ARGB, the form the tint works on.
CairoSurfacePtr loadIcon(const std::string& path) {
    GError* rawError = nullptr;
    auto pixbuf = GObjectPtr<GdkPixbuf>::adopt(gdk_pixbuf_new_from_file_at_scale(
        path.c_str(), iconPixelSize, iconPixelSize, TRUE, &rawError));
    GErrorPtr error(rawError);
    if (!pixbuf) {
        return nullptr;
    }
    return premultipliedSurface(pixbuf.get(), true);
}

void tintSurface(cairo_surface_t* surface) {
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < cairo_image_surface_get_height(surface); ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(data + std::size_t(y) * stride);
        for (int x = 0; x < cairo_image_surface_get_width(surface); ++x) {
            row[x] = tintPixel(row[x]);
        }
    }
    cairo_surface_mark_dirty(surface);
}

bool setCustomIconMetadata(const std::string& folderPath, const char* iconUri) {
    auto folder = GObjectPtr<GFile>::adopt(g_file_new_for_path(folderPath.c_str()));
    GError* rawError = nullptr;
    const gboolean set = g_file_set_attribute(
        folder.get(), customIconAttribute,
        iconUri ? G_FILE_ATTRIBUTE_TYPE_STRING : G_FILE_ATTRIBUTE_TYPE_INVALID,
        const_cast<char*>(iconUri), G_FILE_QUERY_INFO_NONE, nullptr, &rawError);
    GErrorPtr error(rawError);
    return set != FALSE;
}

// KDE reads a folder's icon from "Icon" in the "[Desktop Entry]" group of its ".directory";
// other groups and keys in an existing file are kept.
bool writeDirectoryEntry(const std::string& folderPath, const std::string& iconPath) {
    const std::string entryPath = folderPath + "/.directory";
    KeyFilePtr entry(g_key_file_new());
    GError* rawError = nullptr;
    // Translated keys (Name[de]=...) are dropped on saving unless they were kept on loading.
    if (!g_key_file_load_from_file(
            entry.get(), entryPath.c_str(),
            GKeyFileFlags(G_KEY_FILE_KEEP_COMMENTS | G_KEY_FILE_KEEP_TRANSLATIONS), &rawError)) {
        GErrorPtr error(rawError);
        rawError = nullptr;
        if (!g_error_matches(error.get(), G_FILE_ERROR, G_FILE_ERROR_NOENT)) {
            return false; // never overwrite a file we could not read
        }
    }
    g_key_file_set_string(entry.get(), "Desktop Entry", "Icon", iconPath.c_str());
    const gboolean saved = g_key_file_save_to_file(entry.get(), entryPath.c_str(), &rawError);
    GErrorPtr error(rawError);
    return saved != FALSE;
}

bool isWritableFolder(const std::string& folderPath) {
    std::error_code ignored;
    return std::filesystem::is_directory(folderPath, ignored) &&
           access(folderPath.c_str(), W_OK | X_OK) == 0;
}

} // namespace

bool setPinkFolderIcon(const std::string& folderPath) {
    if (folderPath.empty() || !isWritableFolder(folderPath)) {
        return false;
    }
    const auto baseIcon = genericFolderIconFile();
    if (!baseIcon) {
        return false;
    }
    auto surface = loadIcon(*baseIcon);
    if (!surface) {
        return false;
    }
    tintSurface(surface.get());

    auto folder = GObjectPtr<GFile>::adopt(g_file_new_for_path(folderPath.c_str()));
    GCharPtr absoluteFolder(g_file_get_path(folder.get()));
    const std::string iconPath = std::string(absoluteFolder.get()) + "/" + iconFileName;
    std::error_code ignored;
    const bool iconExisted = std::filesystem::exists(iconPath, ignored);
    if (!writePngWhole(surface.get(), iconPath)) {
        return false;
    }
    // Each desktop reads one of the two; metadata needs gvfs and a session bus, which a
    // plain or KDE session may lack. Either one shows the icon somewhere.
    const bool metadataSet =
        setCustomIconMetadata(absoluteFolder.get(), fileUriFromPath(iconPath).c_str());
    const bool entryWritten = writeDirectoryEntry(absoluteFolder.get(), iconPath);
    if (!folderIconShown(metadataSet, entryWritten)) {
        // An icon file from an earlier run stays: its folder may still name it.
        if (!iconExisted) {
            std::filesystem::remove(iconPath, ignored);
        }
        return false;
    }
    return true;
}

} // namespace modaro::picker
