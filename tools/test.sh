#!/usr/bin/env bash
# Sets the machine up if needed, builds the bundle and runs every test.
# Extra arguments go to ctest (for example -R launcher to run a subset).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/tools/setup.sh"
cd "${MODARO_BUILD_DIR:-$root/build}"
ctest --output-on-failure --timeout 900 "$@"
