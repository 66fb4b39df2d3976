#pragma once

#include <cstdint>

namespace modaro::launcher {

// A document window (the workbench window or a preview) as the core tells windows
// apart: closing, quitting and the preview windows all use this one identity. Never
// reused for another window while the application runs, so a late answer cannot
// reach a newer window.
using WindowId = std::uint64_t;

} // namespace modaro::launcher
