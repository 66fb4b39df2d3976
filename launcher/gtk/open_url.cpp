/*
 * Hands a URL, or a local path turned into a file URI, to the desktop's default handler for its
 * scheme. The launch is asynchronous, and a failure surfaces only as a logged warning in the
 * completion callback. openPath converts the path and then goes through openUrl.
 */
#include "launcher/gtk/open_url.hpp"

#include "common/gobject_ptr.hpp"

#include <gtk/gtk.h>

namespace modaro::launcher {

void openUrl(const std::string& url) {
    // Stays empty when there is no default display, and the launch then goes ahead with no launch
    // context.
    GObjectPtr<GdkAppLaunchContext> context;
    if (GdkDisplay* display = gdk_display_get_default()) {
        context =
            GObjectPtr<GdkAppLaunchContext>::adopt(gdk_display_get_app_launch_context(display));
    }
    // The callback runs after this call returns, so it gets a copy of the URL of its own for its
    // message; GCharPtr takes the copy over there and frees it.
    auto* copy = g_strdup(url.c_str());
    g_app_info_launch_default_for_uri_async(
        url.c_str(), context ? G_APP_LAUNCH_CONTEXT(context.get()) : nullptr, nullptr,
        [](GObject*, GAsyncResult* result, gpointer data) {
            GCharPtr opened(static_cast<char*>(data));
            GError* raw = nullptr;
            g_app_info_launch_default_for_uri_finish(result, &raw);
            GErrorPtr error(raw);
            if (error) {
                g_warning("Could not open %s: %s", opened.get(), error->message);
            }
        },
        copy);
}

void openPath(const std::string& path) {
    // This is null for a relative path, since only absolute filenames convert to a file URI.
    GCharPtr uri(g_filename_to_uri(path.c_str(), nullptr, nullptr));
    if (uri) {
        openUrl(uri.get());
    } else {
        g_warning("Could not open %s: not an absolute path", path.c_str());
    }
}

} // namespace modaro::launcher
