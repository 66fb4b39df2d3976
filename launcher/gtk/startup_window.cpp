/*
 * Makes the fixed-size startup window, whose only child is a centred label. It also shows a
 * one-button warning alert whose dismissal callback is owned by the alert's response handler.
 */
#include "launcher/gtk/startup_window.hpp"

#include "launcher/app/window_geometry.hpp"

#include <memory>

namespace modaro::launcher {

GtkWindow* makeStartupWindow(GtkApplication* application, const std::string& title,
                             const std::string& label, bool dark) {
    GtkWindow* window = GTK_WINDOW(gtk_window_new());
    gtk_window_set_application(window, application);
    gtk_window_set_title(window, title.c_str());
    // The size comes from startupWindowSize and is truncated to whole pixels by the casts.
    gtk_window_set_default_size(window, static_cast<int>(startupWindowSize.width),
                                static_cast<int>(startupWindowSize.height));
    gtk_window_set_resizable(window, FALSE);
    gtk_window_set_deletable(window, FALSE);
    gtk_widget_add_css_class(GTK_WIDGET(window), dark ? "modaro-dark" : "modaro-light");
    GtkWidget* text = gtk_label_new(label.c_str());
    gtk_widget_add_css_class(text, "startup-label");
    gtk_label_set_justify(GTK_LABEL(text), GTK_JUSTIFY_CENTER);
    gtk_widget_set_halign(text, GTK_ALIGN_FILL);
    gtk_widget_set_valign(text, GTK_ALIGN_FILL);
    gtk_window_set_child(window, text);
    // Returning TRUE from close-request stops the close, so the window goes only when code
    // destroys it.
    g_signal_connect(window, "close-request",
                     G_CALLBACK(+[](GtkWindow*, gpointer) -> gboolean { return TRUE; }), nullptr);
    return window;
}

void showAlert(GtkApplication* application, GtkWindow* parent, const std::string& message,
               const std::string& informative, std::function<void()> dismissed) {
    GtkWidget* alert = gtk_message_dialog_new(parent, GTK_DIALOG_MODAL, GTK_MESSAGE_WARNING,
                                              GTK_BUTTONS_OK, "%s", message.c_str());
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(alert), "%s", informative.c_str());
    // The message is the alert's heading; a window title would say it a second time
    // in the title bar, so the alert has none, as GTK's own message dialogs.
    gtk_window_set_application(GTK_WINDOW(alert), application);
    // The callback lives on the heap for as long as the handler is connected; the destroy notify
    // below deletes it when the closure is released.
    auto* owned = new std::function<void()>(std::move(dismissed));
    g_signal_connect_data(
        alert, "response", G_CALLBACK(+[](GtkDialog* dialog, int, gpointer data) {
            // The callback is moved out before the dialog is destroyed, since that can release the
            // closure and delete the std::function behind data. A second response would then find
            // the moved-from function empty and call nothing, which is what the check below relies
            // on.
            auto callback = std::move(*static_cast<std::function<void()>*>(data));
            gtk_window_destroy(GTK_WINDOW(dialog));
            if (callback) {
                callback();
            }
        }),
        owned, [](gpointer data, GClosure*) { delete static_cast<std::function<void()>*>(data); },
        GConnectFlags{});
    gtk_window_present(GTK_WINDOW(alert));
}

} // namespace modaro::launcher
