#!/usr/bin/env bash
# Sets the machine up if needed, builds the bundle and runs every test; then builds the
# unit tests again with the address and undefined-behaviour sanitizers and runs them.
# Extra arguments go to ctest (for example -R launcher to run a subset); with
# MODARO_SANITIZERS=0 the sanitizer pass is skipped.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${MODARO_BUILD_DIR:-$root/build}"
"$root/tools/setup.sh"
(cd "$build" && ctest --output-on-failure --timeout 900 "$@")

[[ "${MODARO_SANITIZERS:-1}" == 0 ]] && exit 0
sanitized="$build-sanitizers"
if [[ ! -f "$sanitized/build.ninja" ]]; then
    cmake -S "$root" -B "$sanitized" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DMODARO_SANITIZE=ON >/dev/null
fi
# Only the GoogleTest programs it runs, not the bundle, benchmarks and helpers again.
cmake --build "$sanitized" -j "$(nproc)" --target modaro_unit_tests
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$root/tools/sanitizers/lsan.supp:print_suppressions=0"
passed=0
failed=0
# The GoogleTest programs: every *_tests executable the build made.
while read -r program; do
    echo "sanitizers: $program"
    if "$program" --gtest_brief=1; then
        passed=$((passed + 1))
    else
        failed=$((failed + 1))
        echo "sanitizers: $program FAILED"
    fi
done < <(find "$sanitized" -path '*/CMakeFiles' -prune -o -type f -name '*_tests' -perm -u+x -print | sort)
echo "sanitizer pass: $passed test programs clean, $failed with findings"
[[ $failed -eq 0 ]]
