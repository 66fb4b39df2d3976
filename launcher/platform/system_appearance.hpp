#pragma once

namespace modaro::launcher {

// Whether the desktop asks for dark applications, from the settings portal's
// "org.freedesktop.appearance" "color-scheme" (1 = dark; 0, 2 or no portal = light).
bool readSystemIsDark();

} // namespace modaro::launcher
