#pragma once

namespace modaro::launcher {

// Whether a session manager (org.gnome.SessionManager) is on the session bus. Only
// then does the application register with it: asking a bus without one would warn
// at every start on desktops that have none.
bool sessionManagerRunning();

} // namespace modaro::launcher
