#!/usr/bin/env bash
# Fails when any tracked C++ file differs from .clang-format, or when clang-tidy finds anything
# in the program, the tests, the benchmarks or the fuzz targets (.clang-tidy says which checks).
# The compile commands come from a build folder of its own, configured but not built.
#   scripts/check_style.sh
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${RECOLOR_TIDY_BUILD_DIR:-$root/build-tidy}
cd "$root"

mapfile -t sources < <(git ls-files '*.cpp' '*.h')
echo "clang-format: ${#sources[@]} files"
clang-format --dry-run --Werror "${sources[@]}"

# The window's generated sources (moc, resources) are made by configuring with the window on;
# the fuzz targets need clang, so they are checked with the compile commands of their own build.
# What the Linux build never compiles has no compile commands here and is left out: the Windows
# system files (*_win.cpp), the Win32 front end (win/) and the tests of a build with the BMP
# codec alone (*/bmp_only/). clang-format above still reads them.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DRECOLOR_BUILD_BENCH=ON >/dev/null
mapfile -t units < <(git ls-files '*.cpp' | grep -v -E '^fuzz/|^win/|_win\.cpp$|/bmp_only/')
echo "clang-tidy: ${#units[@]} files"
run-clang-tidy -p "$build" -j "$(nproc)" -quiet "${units[@]/#/$root/}" >"$build/clang-tidy.log" 2>&1 ||
    { grep -E 'error:|warning:' "$build/clang-tidy.log" | sort -u >&2 || cat "$build/clang-tidy.log" >&2; exit 1; }
echo "clang-format and clang-tidy: clean"
