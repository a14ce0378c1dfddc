#!/usr/bin/env bash
# Runs the tests of the code that shares memory between threads (the PNG encoder's two
# threads, the row handoff and the file written while it is read or streamed through it, the
# batch's pool, the window's spare-store worker) under ThreadSanitizer, in a build folder of
# its own. Any report fails the run.
#   scripts/ci_threads.sh
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${RECOLOR_THREADS_BUILD_DIR:-$root/build-threads}

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" -DCMAKE_CXX_FLAGS="-fsanitize=thread" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread" -DRECOLOR_BUILD_APP=OFF >/dev/null
cmake --build "$build" --parallel "$(nproc)" --target png_tests formats_tests window_tests cli_tests

export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"
"$build/tests/png_tests"
"$build/tests/formats_tests" --gtest_filter='RowHandoff.*'
"$build/tests/window_tests"
"$build/tests/cli/cli_tests" --gtest_filter='OverlappedConversion.*:StreamedConversion.*:OrderedPool.*:BatchJobsTest.*'
