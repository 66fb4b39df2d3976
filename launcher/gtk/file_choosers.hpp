#pragma once

#include "launcher/cards/import_ports.hpp"

#include <functional>
#include <gtk/gtk.h>

namespace modaro::launcher {

// A file chooser as a modal sheet on parent, built from the request. done runs once
// with the chosen paths (in the chooser's order) on confirm, with none on cancel
// and when the sheet goes away with its window. Answers the sheet, already shown.
//
// GTK's chooser picks either files or folders: a request for both opens a file
// chooser in which a folder opens on confirm rather than being chosen.
// The sheet open on a window: set when it opens, cleared before its completion runs
// (a response comes before the dialog is finally gone) or when it goes away.
void attachSheet(GtkWindow* window, GtkWindow* sheet);
void detachSheet(GtkWindow* sheet);
bool hasAttachedSheet(GtkWindow* window);

GtkWindow* showFileChooser(GtkWindow* parent, const FileChooserRequest& request,
                           std::function<void(std::optional<std::vector<std::string>>)> done);

} // namespace modaro::launcher
