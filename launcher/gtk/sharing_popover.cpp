/*
 * Builds a popover with one flat button per share choice, pointed at a rectangle of the page, and
 * carries out the chosen action on the folder kept from the last show. The actions are opening the
 * folder's URI, copying its path as text, or copying it as files in three clipboard formats. Each
 * button carries its choice as object data offset by one. The popover stays parented to the view
 * until close or the next show unparents it.
 */
#include "launcher/gtk/sharing_popover.hpp"

#include "common/gobject_ptr.hpp"
#include "launcher/gtk/open_url.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

namespace modaro::launcher {
namespace {

constexpr const char* choiceKey = "modaro-share-choice";

// A new provider the caller owns.
GdkContentProvider* bytesProvider(const char* mimeType, const std::string& text) {
    GBytes* bytes = g_bytes_new(text.data(), text.size());
    GdkContentProvider* provider = gdk_content_provider_new_for_bytes(mimeType, bytes);
    // The provider now holds the bytes, so this function's reference is dropped.
    g_bytes_unref(bytes);
    return provider;
}

} // namespace

SharingPopover::~SharingPopover() {
    close();
}

void SharingPopover::close() {
    if (popover_) {
        // Handlers are disconnected before unparenting, so no click reaches this object for a
        // popover it has let go; unparenting drops the view's hold on the widget.
        g_signal_handlers_disconnect_by_data(popover_, this);
        gtk_widget_unparent(std::exchange(popover_, nullptr));
    }
}

void SharingPopover::show(GtkWidget* view, const std::string& folder, const ShareAnchor& anchor,
                          bool english) {
    // Any earlier popover is unparented first, and folder_ is replaced so that clicks on the new
    // popover act on the new folder.
    close();
    folder_ = folder;
    GtkWidget* popover = gtk_popover_new();
    GtkWidget* list = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    for (const auto& choice : shareChoices(english)) {
        GtkWidget* button = gtk_button_new_with_label(choice.title.c_str());
        gtk_button_set_has_frame(GTK_BUTTON(button), FALSE);
        gtk_widget_set_halign(gtk_button_get_child(GTK_BUTTON(button)), GTK_ALIGN_START);
        // Stored plus one because data of 0 reads back as a null pointer, which cannot be told
        // apart from no data at all; onChoice subtracts the one again.
        g_object_set_data(G_OBJECT(button), choiceKey,
                          GINT_TO_POINTER(static_cast<int>(choice.choice) + 1));
        g_signal_connect(button, "clicked", G_CALLBACK(onChoice), this);
        gtk_box_append(GTK_BOX(list), button);
    }
    gtk_popover_set_child(GTK_POPOVER(popover), list);
    gtk_widget_set_parent(popover, view);
    // Rounded to whole pixels, with width and height at least 1: an anchor 0.4 wide and 0 high
    // still gives a 1 by 1 rectangle.
    GdkRectangle rectangle{static_cast<int>(std::lround(anchor.x)),
                           static_cast<int>(std::lround(anchor.y)),
                           std::max(1, static_cast<int>(std::lround(anchor.width))),
                           std::max(1, static_cast<int>(std::lround(anchor.height)))};
    gtk_popover_set_pointing_to(GTK_POPOVER(popover), &rectangle);
    // The rectangle's lower edge on screen: the picker opens below the element.
    gtk_popover_set_position(GTK_POPOVER(popover),
                             anchor.edge == RectEdge::maxY ? GTK_POS_BOTTOM : GTK_POS_TOP);
    popover_ = popover;
    gtk_popover_popup(GTK_POPOVER(popover));
}

void SharingPopover::onChoice(GtkButton* button, gpointer data) {
    auto* self = static_cast<SharingPopover*>(data);
    // Undoes the offset from show: a stored 1 gives the choice whose value is 0.
    auto choice = static_cast<ShareChoice>(
        GPOINTER_TO_INT(g_object_get_data(G_OBJECT(button), choiceKey)) - 1);
    // The folder becomes a file URI, used both for opening it and for the two file lists.
    auto file = GObjectPtr<GFile>::adopt(g_file_new_for_path(self->folder_.c_str()));
    GCharPtr uri(g_file_get_uri(file.get()));
    GdkClipboard* clipboard = gtk_widget_get_clipboard(GTK_WIDGET(button));
    switch (choice) {
    case ShareChoice::openInFileManager:
        openUrl(uri.get());
        break;
    case ShareChoice::copyPath:
        gdk_clipboard_set_text(clipboard, self->folder_.c_str());
        break;
    case ShareChoice::copyFolder: {
        // The union takes over the three providers.
        GdkContentProvider* providers[] = {
            bytesProvider("text/uri-list", folderUriList(uri.get())),
            bytesProvider("x-special/gnome-copied-files", copiedFilesList(uri.get())),
            bytesProvider("text/plain;charset=utf-8", self->folder_)};
        // adopt takes the union's only reference for this function, which is released when the
        // case ends.
        auto both = GObjectPtr<GdkContentProvider>::adopt(
            gdk_content_provider_new_union(providers, G_N_ELEMENTS(providers)));
        gdk_clipboard_set_content(clipboard, both.get());
        break;
    }
    }
    // The popover is only hidden here; it stays in popover_ until the next show or close unparents
    // it.
    if (self->popover_) {
        gtk_popover_popdown(GTK_POPOVER(self->popover_));
    }
}

} // namespace modaro::launcher
