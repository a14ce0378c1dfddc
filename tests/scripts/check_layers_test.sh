#!/usr/bin/env bash
# Runs the layer check over a small tree whose includes all go downward, then with one wrong
# include at a time, and compares what it reports.
#   check_layers_test.sh CHECK_LAYERS_SCRIPT
set -uo pipefail
check=$1

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
tree=$scratch/tree

# Every arrow the map allows, and the includes the check must leave alone.
make_tree() {
    rm -rf "$tree"
    mkdir -p "$tree"/{text,picture,convert,files,formats/bmp,formats/png,window,app,cli,tests}
    cd "$tree" || exit 1
    printf '#pragma once\n' >text/utf8.h
    printf '#include "text/utf8.h"\n' >picture/picture.h
    printf '#include "picture/picture.h"\n#include "text/utf8.h"\n' >convert/pass.cpp
    printf '#include "picture/picture.h"\n' >files/file_io.h
    printf '#include "files/file_io.h"\n#include <unistd.h>\n#include <sys/stat.h>\n' \
        >files/file_io_posix.cpp
    printf '#include "files/file_io.h"\n#include <windows.h>\n#include <fcntl.h>\n' \
        >files/file_io_win.cpp
    printf '#include "files/file_io.h"\n#include "formats/bmp/bmp.h"\n#include "formats/png/png.h"\n' \
        >formats/format_table.cpp
    printf '#include "formats/format_table.h"\n#include "formats/bmp/details.h"\n' >formats/bmp/bmp.cpp
    printf '#include "formats/format_table.h"\n#include <png.h>\n' >formats/png/png.cpp
    printf '#include "formats/format_table.h"\n#include "convert/pass.h"\n' >window/window.cpp
    printf '#include "window/window.h"\n#include "formats/png/png.h"\n#include <QWidget>\n' >app/main.cpp
    printf '#include "formats/format_table.h"\n#include "convert/pass.h"\n' >cli/run.cpp
    # Quoted headers of no folder of the tree, a commented-out include, and the tests, which
    # may include anything.
    printf '#include "gtest/gtest.h"\n#include "local.h"\n// #include "app/main.h"\n' >>text/utf8.h
    printf '#include "app/main.h"\n#include "cli/run.h"\n' >tests/app_test.cpp
    cd - >/dev/null || exit 1
}

failures=0
# expect_finding FILE INCLUDE_LINE REPORTED: appends the line to FILE of a clean tree and
# expects the check to fail with REPORTED as its one finding.
expect_finding() {
    local file=$1 include=$2 want=$3
    make_tree
    printf '%s\n' "$include" >>"$tree/$file"
    local got status
    got=$(bash "$check" "$tree" 2>/dev/null)
    status=$?
    if [[ $status != 1 || $got != "$want" ]]; then
        echo "FAIL: '$include' in $file: status $status, reported '$got', expected '$want'" >&2
        failures=$((failures + 1))
    fi
}

make_tree
if ! out=$(bash "$check" "$tree" 2>&1); then
    echo "FAIL: the clean tree is refused: $out" >&2
    failures=$((failures + 1))
fi

# Upward, sideways, from codec to codec, into the tests, by a relative path; the line numbers
# are those of the appended line.
expect_finding picture/picture.h '#include "files/file_io.h"' \
    'picture/picture.h:2: picture -> files ("files/file_io.h")'
expect_finding text/utf8.h '#  include <picture/picture.h>' \
    'text/utf8.h:5: text -> picture ("picture/picture.h")'
expect_finding convert/pass.cpp '#include "files/file_io.h"' \
    'convert/pass.cpp:3: convert -> files ("files/file_io.h")'
expect_finding files/file_io.h '#include "formats/bmp/bmp.h"' \
    'files/file_io.h:2: files -> formats/bmp ("formats/bmp/bmp.h")'
expect_finding formats/png/png.cpp '#include "formats/bmp/details.h"' \
    'formats/png/png.cpp:3: formats/png -> formats/bmp ("formats/bmp/details.h")'
expect_finding formats/format_table.cpp '#include "convert/pass.h"' \
    'formats/format_table.cpp:4: formats -> convert ("convert/pass.h")'
expect_finding window/window.cpp '#include "app/main_window.h"' \
    'window/window.cpp:3: window -> app ("app/main_window.h")'
expect_finding cli/run.cpp '#include "app/error_text.h"' \
    'cli/run.cpp:3: cli -> app ("app/error_text.h")'
expect_finding cli/run.cpp '#include "window/window.h"' \
    'cli/run.cpp:3: cli -> window ("window/window.h")'
expect_finding app/main.cpp '#include "tests/app/window_fixture.h"' \
    'app/main.cpp:4: app -> tests ("tests/app/window_fixture.h")'
expect_finding cli/run.cpp '#include "../app/error_text.h"' \
    'cli/run.cpp:3: cli -> ? ("../app/error_text.h" climbs out with ..)'
# A system's headers outside the files named for it.
expect_finding files/file_io.h '#include <fcntl.h>' \
    'files/file_io.h:2: files -> the system (<fcntl.h> only in *_posix files)'
expect_finding files/file_io_posix.cpp '#include <Windows.h>' \
    'files/file_io_posix.cpp:4: files -> the system (<Windows.h> only in *_win files)'
expect_finding cli/run.cpp '#include <sys/ioctl.h>' \
    'cli/run.cpp:3: cli -> the system (<sys/ioctl.h> only in *_posix files)'

bash "$check" "$scratch/missing" >/dev/null 2>&1
status=$?
if [[ $status != 2 ]]; then
    echo "FAIL: a missing tree gives status $status, expected 2" >&2
    failures=$((failures + 1))
fi

((failures == 0))
