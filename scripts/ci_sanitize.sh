#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer in a build folder of
# its own and runs every test there with leak checking on. Any sanitizer report fails the run,
# also one from a child process whose exit status a test expects to be non-zero: reports go to
# files, and the run fails when any of them holds an error.
#   scripts/ci_sanitize.sh
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${RECOLOR_SANITIZE_BUILD_DIR:-$root/build-sanitize}
reports=$build/sanitizer-reports

# Clang, because it links both sanitizers into one runtime that sends every report, UBSan's
# included, to the report files; GCC's separate UBSan library writes to stderr whatever it is
# told. -O1 keeps the instrumented tests quick without hiding the stack traces.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" -DRECOLOR_SANITIZE=ON >/dev/null
cmake --build "$build" --parallel "$(nproc)"

rm -rf "$reports"
mkdir -p "$reports"
common="log_path=$reports/report:print_stacktrace=1"
export ASAN_OPTIONS="$common:detect_leaks=1:strict_init_order=1:detect_stack_use_after_return=1"
export UBSAN_OPTIONS="$common:halt_on_error=1"
export LSAN_OPTIONS="$common:suppressions=$root/scripts/lsan.supp:print_suppressions=0"

status=0
(cd "$build" && ctest --output-on-failure --parallel "$(nproc)") || status=$?

mapfile -t found < <(grep -l -E 'ERROR: |runtime error:' "$reports"/report* 2>/dev/null || true)
if ((${#found[@]})); then
    echo "Sanitizer reports:" >&2
    for report in "${found[@]}"; do
        echo "== $report" >&2
        cat "$report" >&2
    done
    status=1
fi
exit "$status"
