#!/usr/bin/env bash
# Draws the application icon with ImageMagick: a picture card with a red and a cyan disc that
# overlap in their product, the two conversions at a glance. Writes app/icons/recolor-N.png;
# app/icons/recolor.svg draws the same shapes for the scalable icon.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
out=$root/app/icons
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"

convert -size 256x256 xc:none \
    -fill '#2b3a4a' -draw 'roundrectangle 8,8 247,247 40,40' \
    -fill '#f4f1ea' -draw 'roundrectangle 32,32 223,223 20,20' \
    "$work/card.png"
convert -size 256x256 xc:white -fill '#e8322e' -draw 'circle 104,112 104,40' "$work/red.png"
convert -size 256x256 xc:white -fill '#1fb8c9' -draw 'circle 152,152 152,80' "$work/cyan.png"
convert "$work/red.png" "$work/cyan.png" -compose Multiply -composite "$work/discs.png"
convert -size 256x256 xc:black -fill white -draw 'roundrectangle 32,32 223,223 20,20' "$work/mask.png"
convert "$work/discs.png" "$work/mask.png" -alpha off -compose CopyOpacity -composite "$work/inner.png"
convert "$work/card.png" "$work/inner.png" -compose Over -composite \
    -depth 8 -strip -define png:color-type=6 "$out/recolor-256.png"

for size in 128 48 32 24 16; do
    convert "$out/recolor-256.png" -filter Lanczos -resize "${size}x${size}" \
        -depth 8 -strip -define png:color-type=6 "$out/recolor-$size.png"
done
