#!/usr/bin/env bash
# Builds the libFuzzer targets and runs them for SECONDS seconds in all, seeded with the BMP
# Suite and the test fixtures. The corpus and any crash files stay in the fuzz build folder.
#   scripts/fuzz.sh SECONDS [extra libFuzzer options]
set -euo pipefail

seconds=${1:?usage: scripts/fuzz.sh SECONDS [libFuzzer options]}
shift
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${RECOLOR_FUZZ_BUILD_DIR:-$root/build-fuzz}

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_COMPILER=clang++ -DRECOLOR_BUILD_APP=OFF -DRECOLOR_BUILD_TESTS=OFF \
    -DRECOLOR_BUILD_FUZZ=ON >/dev/null
cmake --build "$build" --target bmp_read_write_fuzz bmp_fixture_export picture_formats_fuzz

# The leaks that are the libraries' own, as in the sanitizer run.
export LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp:print_suppressions=0"

corpus=$build/fuzz-corpus
seeds=$build/fuzz-seeds
artifacts=$build/fuzz-artifacts/
mkdir -p "$corpus" "$seeds" "$artifacts"
cp -f "$root"/tests/data/bmpsuite/*/*.bmp "$seeds"/
"$build/fuzz/bmp_fixture_export" "$seeds"

# Half of the time each: the BMP codec, then every format through its library.
formats_seconds=$((seconds / 2))
"$build/fuzz/bmp_read_write_fuzz" "$corpus" "$seeds" \
    -max_total_time="$((seconds - formats_seconds))" -max_len=65536 -rss_limit_mb=2048 -timeout=10 \
    -artifact_prefix="$artifacts" -print_final_stats=1 "$@"

formats_corpus=$build/fuzz-corpus-formats
mkdir -p "$formats_corpus"
# The BMP seeds too: they reach every encoder with pictures the other fixtures do not make.
"$build/fuzz/picture_formats_fuzz" "$formats_corpus" "$seeds" "$root/tests/data/formats" \
    -max_total_time="$formats_seconds" -max_len=65536 -rss_limit_mb=2048 -timeout=10 \
    -artifact_prefix="$artifacts" -print_final_stats=1 "$@"
