#pragma once

#include "launcher/bridge/project_sharing.hpp"

#include <gtk/gtk.h>
#include <string>

namespace modaro::launcher {

// The desktop's way to share a project folder: a popover under the page's
// rectangle that opens the folder in the file manager, or copies its path or the
// folder itself (as files, for pasting into a file manager or a mail).
class SharingPopover {
public:
    SharingPopover() = default;
    ~SharingPopover();
    SharingPopover(const SharingPopover&) = delete;
    SharingPopover& operator=(const SharingPopover&) = delete;

    // Replaces the popover shown last.
    void show(GtkWidget* view, const std::string& folder, const ShareAnchor& anchor, bool english);
    // Takes the popover away; called before its web view goes, too.
    void close();

private:
    static void onChoice(GtkButton* button, gpointer self);

    // Owned through its parent; kept until the next one replaces it.
    GtkWidget* popover_ = nullptr;
    std::string folder_;
};

} // namespace modaro::launcher
