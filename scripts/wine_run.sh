#!/usr/bin/env bash
# Runs a Windows program under Wine in a prefix of its own, making the prefix on first use. The
# Windows build's CTest starts every test through it (CMAKE_CROSSCOMPILING_EMULATOR), many at
# once: a lock lets one of them make the prefix while the others wait.
#   scripts/wine_run.sh PREFIX PROGRAM [ARGUMENT...]
set -euo pipefail

if (($# < 2)); then
    echo "usage: $0 PREFIX PROGRAM [ARGUMENT...]" >&2
    exit 2
fi
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# Wine takes an absolute prefix only.
prefix=$(realpath -m -- "$1")
shift

if [[ ! -f $prefix/.recolor-prefix-ready ]]; then
    mkdir -p "$(dirname "$prefix")"
    (
        flock 9
        [[ -f $prefix/.recolor-prefix-ready ]] || bash "$here/wine_prefix.sh" "$prefix" >&2
    ) 9>"$prefix.lock"
fi

export WINEPREFIX=$prefix
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
exec wine "$@"
