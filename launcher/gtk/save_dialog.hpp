#pragma once

#include <functional>
#include <gtk/gtk.h>
#include <optional>
#include <string>

namespace modaro::launcher {

// The texts of a save dialog.
struct SaveDialogTexts {
    std::string title;
    std::string acceptLabel;
    std::string cancelLabel;
};

// A modal save dialog offering name in folder, as a sheet on parent (or free without one).
// done runs once with the chosen path, or none when cancelled or gone with its
// window. GTK 4's save chooser asks before it replaces an existing file.
void showSaveDialog(GtkWindow* parent, const SaveDialogTexts& texts, const std::string& folder,
                    const std::string& name, std::function<void(std::optional<std::string>)> done);

} // namespace modaro::launcher
