/*
 * Turns a page's file-input request into a file chooser sheet. The request's multiple flag and
 * MIME types are copied into a FileChooserRequest with localized texts. The chosen paths, or a
 * cancel, are handed back to the request from the chooser's callback.
 */
#include "launcher/gtk/page_file_inputs.hpp"

#include "launcher/app/appearance.hpp"
#include "launcher/gtk/file_choosers.hpp"
#include "launcher/gtk/web_view_window.hpp"

namespace modaro::launcher {

void showPageFileInput(WebKitWebView* view, WebKitFileChooserRequest* request,
                       const Appearance& look) {
    FileChooserRequest chooser;
    // WebKitGTK tells no folder input apart from a file input: files it is.
    chooser.select = FileChooserRequest::Select::files;
    chooser.multiple = webkit_file_chooser_request_get_select_multiple(request);
    // The MIME type list is null-terminated and may itself be null, in which case no content types
    // are set.
    if (const gchar* const* types = webkit_file_chooser_request_get_mime_types(request)) {
        for (; *types; ++types) {
            chooser.contentTypes.emplace_back(*types);
        }
    }
    chooser.title = look.localized("选择文件", "Choose Files");
    chooser.acceptLabel = look.localized("打开", "Open");
    chooser.cancelLabel = look.localized("取消", "Cancel");
    // Keeps the request alive until the chooser answers. The callback releases it after selecting
    // or cancelling, on either path.
    g_object_ref(request);
    GtkWindow* window = windowOf(view);
    GtkWindow* sheet =
        showFileChooser(window, chooser, [request](std::optional<std::vector<std::string>> paths) {
            if (paths) {
                std::vector<const char*> list;
                for (const auto& path : *paths) {
                    list.push_back(path.c_str());
                }
                // select_files reads a null-terminated array. The pointers point into paths, which
                // is still alive for the duration of this call.
                list.push_back(nullptr);
                webkit_file_chooser_request_select_files(request, list.data());
            } else {
                webkit_file_chooser_request_cancel(request);
            }
            g_object_unref(request);
        });
    // Without a window the sheet is not attached to anything.
    if (window) {
        attachSheet(window, sheet);
    }
}

} // namespace modaro::launcher
