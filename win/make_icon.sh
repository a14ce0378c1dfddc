#!/usr/bin/env bash
# Packs PNG pictures into one Windows icon file, each image stored as the PNG it is (which the
# icon format allows since Windows Vista), largest side up to 256.
#   make_icon.sh OUTPUT.ico SIZExSIZE.png...   each PNG named for nothing: its size is read
set -euo pipefail
out=$1
shift
(($# > 0 && $# < 256)) || { echo "make_icon.sh: 1 to 255 PNG files" >&2; exit 2; }

# Little-endian bytes of a number, as printf escapes.
bytes() {
    local value=$1 count=$2 text='' i
    for ((i = 0; i < count; i++)); do
        text+=$(printf '\\%03o' $(((value >> (8 * i)) & 255)))
    done
    printf '%s' "$text"
}
# The width or height of a PNG from its header: four big-endian bytes at 16 or 20.
png_side() {
    local hex
    hex=$(od -An -tx1 -j "$2" -N4 "$1" | tr -d ' \n')
    [[ ${#hex} -eq 8 ]] || { echo "make_icon.sh: $1 is no PNG" >&2; exit 1; }
    echo $((16#$hex))
}

tmp=$out.tmp
{
    printf "$(bytes 0 2)$(bytes 1 2)$(bytes $# 2)"
    offset=$((6 + 16 * $#))
    for png in "$@"; do
        [[ $(od -An -c -j1 -N3 "$png" | tr -d ' ') == PNG ]] || { echo "make_icon.sh: $png is no PNG" >&2; exit 1; }
        width=$(png_side "$png" 16) height=$(png_side "$png" 20)
        ((width >= 1 && width <= 256 && height >= 1 && height <= 256)) ||
            { echo "make_icon.sh: $png is $width x $height, not 1 to 256" >&2; exit 1; }
        size=$(stat -c %s "$png")
        # 256 is written as 0; no palette; one plane; 32 bits a pixel.
        printf "$(bytes $((width & 255)) 1)$(bytes $((height & 255)) 1)$(bytes 0 1)$(bytes 0 1)"
        printf "$(bytes 1 2)$(bytes 32 2)$(bytes "$size" 4)$(bytes "$offset" 4)"
        offset=$((offset + size))
    done
    cat "$@"
} >"$tmp"
mv "$tmp" "$out"
