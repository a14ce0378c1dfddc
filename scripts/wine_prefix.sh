#!/usr/bin/env bash
# Makes a Wine prefix for the Windows programs and their tests: quietly, asking for nothing (no
# Mono, no Gecko), with Noto Sans CJK JP behind the fonts a Windows dialog asks for, so that
# Japanese captions show as text and not as boxes.
#   scripts/wine_prefix.sh PREFIX
set -euo pipefail

if (($# != 1)); then
    echo "usage: $0 PREFIX" >&2
    exit 2
fi
prefix=$1
mkdir -p "$prefix"
prefix=$(cd "$prefix" && pwd)
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

export WINEPREFIX=$prefix
export WINEDEBUG=-all
# Without .NET and the HTML engine Wine has nothing to offer to download.
export WINEDLLOVERRIDES="mscoree,mshtml="

wineboot -i >/dev/null 2>&1
wineserver -w
wine reg import "$here/wine_fonts.reg" >/dev/null 2>&1
wineserver -w
touch "$prefix/.recolor-prefix-ready"
