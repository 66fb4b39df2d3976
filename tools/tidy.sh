#!/usr/bin/env bash
# Runs clang-tidy with the tree's .clang-tidy over the C++ sources of a configured build
# (default build/, or MODARO_BUILD_DIR). Extra arguments narrow the files: a folder or a
# file name pattern, e.g. `tools/tidy.sh print/`. Exits non-zero on any finding.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${MODARO_BUILD_DIR:-$root/build}"
[[ -f "$build/compile_commands.json" ]] || {
    echo "tidy: no $build/compile_commands.json; run tools/setup.sh (or configure) first" >&2
    exit 2
}
cd "$root"
mapfile -t files < <(git ls-files '*.cpp' | grep -E "${1:-.}")
# GCC-only warning flags in the compile commands mean nothing to clang: ignore them.
run-clang-tidy -quiet -p "$build" -j "$(nproc)" -extra-arg=-Wno-unknown-warning-option \
    "${files[@]/#/$root/}"
