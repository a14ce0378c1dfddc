#!/bin/sh
# Times recolor-cli --steps 1 on PNG, JPEG, WebP and TIFF files beside (a) decoding and encoding the
# same file with the same library and settings and nothing else (bench/format_floor) and
# (b) ImageMagick doing the same multiply at the same settings, with hyperfine, on the sample
# photograph (1152 x 768) and on it enlarged to 6000 x 4000. Writes a Markdown table for each.
#
#   bench/compare_formats.sh BUILD_DIR [WORK_DIR]
#
# BUILD_DIR is a build with -DRECOLOR_BUILD_BENCH=ON; WORK_DIR (default: a new temporary
# folder) holds the pictures, the outputs and the tables; tmpfs (/dev/shm) leaves the disk out.
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$1" && pwd)
work=${2:-$(mktemp -d)}
mkdir -p "$work"
cli="$build/cli/recolor-cli"
floor="$build/bench/format_floor"
magick=/usr/bin/convert

cd "$work"
for size in 1152x768 6000x4000; do
    "$magick" "$root/app/sample/sample.bmp" -resize "$size!" "in_$size.ppm"
    "$magick" "in_$size.ppm" "in_$size.png"
    "$magick" "in_$size.ppm" -quality 90 -sampling-factor 2x2 "in_$size.jpg"
    "$magick" "in_$size.ppm" -quality 90 "in_$size.webp"
    "$magick" "in_$size.ppm" -compress Zip "in_$size.tif"
    rm "in_$size.ppm"
done

# The multiply by 255,0,0: red kept, green and blue cleared. A cleared channel makes the
# encoding cheaper, so the floor is compared with a multiply by 255,255,255: the same pass,
# and the same picture to encode as the floor's.
multiply="-channel R -evaluate multiply 1 -channel G,B -evaluate multiply 0 +channel"
for size in 1152x768 6000x4000; do
    runs=10
    [ "$size" = 6000x4000 ] && runs=3
    for format in png jpg webp tif; do
        in="in_$size.$format"
        case $format in
            png) same="-define png:compression-level=2 -define png:compression-filter=5" ;;
            jpg) same="-quality 90 -sampling-factor 2x2" ;;
            webp) same="-quality 90" ;;
            # Deflate level 2 (ImageMagick takes a tenth of the quality) with its predictor.
            tif) same="-compress Zip -quality 20 -define tiff:predictor=2" ;;
        esac
        hyperfine -N --warmup 1 --runs "$runs" --export-markdown "${format}_$size.md" \
            -n "recolor-cli --steps 1" "$cli --steps 1 $in out_cli.$format" \
            -n "recolor-cli --steps 1, colours kept" \
            "$cli --steps 1 --multiply 255,255,255 $in out_kept.$format" \
            -n "decode and encode only" "$floor $in out_floor.$format" \
            -n "ImageMagick multiply" "$magick $in $multiply $same out_im.$format"
    done
done
echo "tables in $work"
