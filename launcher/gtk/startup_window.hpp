#pragma once

#include <functional>
#include <gtk/gtk.h>
#include <string>

namespace modaro::launcher {

// The small window shown while the service is probed: the label is its whole
// content and it cannot be resized. It refuses every close request (window managers
// draw a close button even for a window that asks for none): only the workbench
// window or the start failure alert may end a start.
GtkWindow* makeStartupWindow(GtkApplication* application, const std::string& title,
                             const std::string& label, bool dark);

// A modal alert with one button, on parent when there is one; dismissed runs once
// after the alert has gone.
void showAlert(GtkApplication* application, GtkWindow* parent, const std::string& message,
               const std::string& informative, std::function<void()> dismissed);

} // namespace modaro::launcher
