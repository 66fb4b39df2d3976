#!/usr/bin/env bash
# Prepares a machine to build and test Modaro, then builds into build/.
#   tools/setup.sh        what building, running and testing need; builds everything
#   tools/setup.sh run    only what building and running need; builds only the bundle
#                         (build/Modaro: the four programs and their resources)
# Idempotent: installed packages and cached model files are not fetched again.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

purpose="${1:-test}"
case "$purpose" in
    run | test) ;;
    *)
        echo "usage: tools/setup.sh [run|test]  (run: only what the main job needs)" >&2
        exit 2
        ;;
esac

log() { printf '[setup] %s\n' "$*" >&2; }

package_lists() {
    ls tools/packages/*.txt
    [[ "$purpose" == run ]] || ls tools/packages/tests/*.txt
}

wanted_packages() {
    # shellcheck disable=SC2046
    sed -e 's/#.*//' -e 's/[[:space:]]//g' $(package_lists) | grep -v '^$' | sort -u
}

missing_packages() {
    # One dpkg-query for all of them: a second run's check is then a fraction of a second.
    local wanted installed
    wanted=$(wanted_packages)
    # shellcheck disable=SC2086
    installed=$(dpkg-query -W -f='${Package} ${Status}\n' $wanted 2>/dev/null |
        awk '$2 " " $3 " " $4 == "install ok installed" { print $1 }' | sort -u)
    comm -23 <(echo "$wanted") <(echo "$installed")
}

install_packages() {
    local missing
    missing=$(missing_packages)
    if [[ -z "$missing" ]]; then
        log "all Debian packages present"
        return
    fi
    log "installing: $(echo $missing)"
    local sudo=""
    [[ $(id -u) -eq 0 ]] || sudo="sudo"
    export DEBIAN_FRONTEND=noninteractive
    $sudo apt-get update -qq
    # shellcheck disable=SC2086
    # With recommends: WebKitGTK needs its GL, GStreamer and portal companions, and the
    # windows their fonts, to render as they do on a desktop.
    $sudo apt-get install -y -qq $missing >/dev/null
}

run_setup_steps() {
    # Per-program steps (models, converters) live in tools/setup.d and run in name order.
    local step
    for step in tools/setup.d/*.sh; do
        [[ -e "$step" ]] || continue
        log "running $step"
        bash "$step"
    done
}

build() {
    local build_dir="${MODARO_BUILD_DIR:-$root/build}"
    if [[ "$purpose" == run ]]; then
        # The tests' packages may be missing: configure without the tests unless an
        # earlier test run configured them in.
        [[ -f "$build_dir/build.ninja" ]] ||
            cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMODARO_TESTS=OFF >/dev/null
        cmake --build "$build_dir" -j "$(nproc)" --target modaro_bundle
        return
    fi
    if [[ ! -f "$build_dir/build.ninja" ]] ||
        grep -q '^MODARO_TESTS:BOOL=OFF$' "$build_dir/CMakeCache.txt" 2>/dev/null; then
        cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMODARO_TESTS=ON >/dev/null
    fi
    cmake --build "$build_dir" -j "$(nproc)"
}

install_packages
run_setup_steps
[[ "${MODARO_SKIP_BUILD:-0}" == 1 ]] || build
