#!/usr/bin/env bash
# Prepares a machine to build and test Modaro, then builds the bundle into build/Modaro.
# Idempotent: installed packages and cached model files are not fetched again.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

log() { printf '[setup] %s\n' "$*" >&2; }

wanted_packages() {
    cat tools/packages/*.txt | sed -e 's/#.*//' -e 's/[[:space:]]//g' | grep -v '^$' | sort -u
}

missing_packages() {
    local pkg status
    while read -r pkg; do
        status=$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)
        [[ "$status" == "install ok installed" ]] || echo "$pkg"
    done < <(wanted_packages)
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
    if [[ ! -f "$build_dir/build.ninja" ]]; then
        cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    fi
    cmake --build "$build_dir" -j "$(nproc)"
}

install_packages
run_setup_steps
[[ "${MODARO_SKIP_BUILD:-0}" == 1 ]] || build
