#!/usr/bin/env bash
# Packs PNG pictures into one Windows icon file, each kept as PNG inside it (Windows Vista and
# later read PNG entries at every size), so no image tool is needed to build the Windows
# programs: only the PNG header's width and height are read.
#   make_icon.sh OUTPUT.ico PICTURE.png...
set -euo pipefail

if (($# < 2)); then
    echo "usage: $0 OUTPUT.ico PICTURE.png..." >&2
    exit 2
fi
output=$1
shift
# An icon file counts its entries in 16 bits; a handful of sizes is all an icon ever holds.
if (($# > 32)); then
    echo "$0: $# pictures: an icon holds no more than 32 here" >&2
    exit 2
fi

# Little-endian integers as raw bytes.
byte() { printf '%b' "\\x$(printf %02x $(($1 & 255)))"; }
bytes16() { byte "$1"; byte $(($1 >> 8)); }
bytes32() { bytes16 $(($1 & 65535)); bytes16 $((($1 >> 16) & 65535)); }
# A big-endian 32-bit field of the file, at a byte offset.
field32() { od -An -tu1 -j "$2" -N4 "$1" | awk '{ print ($1 * 16777216) + ($2 * 65536) + ($3 * 256) + $4 }'; }

readonly png_signature='89504e470d0a1a0a0000000d49484452'   # and the IHDR chunk's length and type
readonly max_picture_bytes=$((4 * 1024 * 1024))
entries=()
offset=$((6 + 16 * $#))
for picture in "$@"; do
    size=$(stat -c %s -- "$picture")
    if ((size < 24 || size > max_picture_bytes)); then
        echo "$0: $picture: $size bytes is no icon picture" >&2
        exit 1
    fi
    if [[ $(od -An -tx1 -N16 -- "$picture" | tr -d ' \n') != "$png_signature" ]]; then
        echo "$0: $picture: not a PNG file" >&2
        exit 1
    fi
    width=$(field32 "$picture" 16)
    height=$(field32 "$picture" 20)
    if ((width < 1 || width > 256 || height < 1 || height > 256)); then
        echo "$0: $picture: $width x $height: an icon entry is 1 to 256 pixels a side" >&2
        exit 1
    fi
    entries+=("$width $height $size $offset $picture")
    offset=$((offset + size))
done

temporary="$output.tmp.$$"
trap 'rm -f "$temporary"' EXIT
{
    bytes16 0; bytes16 1; bytes16 $#
    for entry in "${entries[@]}"; do
        read -r width height size offset _ <<<"$entry"
        # 256 is written as 0; colour count, reserved, one plane, 32 bits a pixel.
        byte "$width"; byte "$height"; byte 0; byte 0
        bytes16 1; bytes16 32; bytes32 "$size"; bytes32 "$offset"
    done
    for entry in "${entries[@]}"; do
        read -r _ _ _ _ picture <<<"$entry"
        cat -- "$picture"
    done
} >"$temporary"
mv -f -- "$temporary" "$output"
trap - EXIT
