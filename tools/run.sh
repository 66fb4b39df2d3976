#!/usr/bin/env bash
# The main job: set up what building and running need, build the bundle (not the
# tests), and start ModaroLauncher against the bundled sample workbench service.
# Without a display it runs under Xvfb, waits until the workbench page is shown, saves
# a screenshot, prints its path and stops everything it started.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/tools/setup.sh" run
launcher="${MODARO_BUILD_DIR:-$root/build}/Modaro/bin/ModaroLauncher"
if [[ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]]; then
    exec "$launcher" "$@"
fi
exec /usr/bin/python3 "$root/tools/testkit/run_headless.py" "$launcher" "$@"
