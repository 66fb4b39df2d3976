#!/usr/bin/env bash
# The main job: set up if needed, build, and start ModaroLauncher against the bundled
# sample workbench service. Without a display it runs under Xvfb, waits until the
# workbench page is shown, saves a screenshot and prints its path.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/tools/setup.sh"
launcher="${MODARO_BUILD_DIR:-$root/build}/Modaro/bin/ModaroLauncher"
if [[ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]]; then
    exec "$launcher" "$@"
fi
exec /usr/bin/python3 "$root/tools/testkit/run_headless.py" "$launcher" "$@"
