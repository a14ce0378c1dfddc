#!/bin/sh
# Times recolor-cli --steps 1 on PNG, JPEG, WebP, TIFF and AVIF files, and on HEIC files
# written as PNG, beside (a) decoding and encoding the
# same file with the same library and settings and nothing else (bench/format_floor) and
# (b) ImageMagick and (c) libvips (vips linear, which overlaps decoding, converting and
# encoding on every core) doing the same multiply at the same settings, with hyperfine, on the
# sample photograph (1152 x 768) and on it enlarged to 6000 x 4000. Writes a Markdown table for
# each.
#
#   bench/compare_formats.sh BUILD_DIR [WORK_DIR]
#
# FORMATS (default "png jpg webp avif heic") narrows the inputs.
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
    # As recolor-cli writes them at quality 90, and as heif-enc writes HEIC at 90.
    avifenc -j 2 -s 8 --min 6 --max 6 -y 420 "in_$size.png" "in_$size.avif" >/dev/null
    heif-enc -q 90 "in_$size.png" -o "in_$size.heic" >/dev/null 2>&1
    rm "in_$size.ppm"
done

# The multiply by 255,0,0: red kept, green and blue cleared. A cleared channel makes the
# encoding cheaper, so the floor is compared with a multiply by 255,255,255: the same pass,
# and the same picture to encode as the floor's.
multiply="-channel R -evaluate multiply 1 -channel G,B -evaluate multiply 0 +channel"
for size in 1152x768 6000x4000; do
    runs=10
    [ "$size" = 6000x4000 ] && runs=3
    for format in ${FORMATS:-png jpg webp tif avif heic}; do
        in="in_$size.$format"
        # HEIC is read only: written as PNG.
        out=$format
        [ "$format" = heic ] && out=png
        case $out in
            png) same="-define png:compression-level=2 -define png:compression-filter=5" ;;
            jpg) same="-quality 90 -sampling-factor 2x2" ;;
            webp) same="-quality 90" ;;
            # Deflate level 2 (ImageMagick takes a tenth of the quality) with its predictor.
            tif) same="-compress Zip -quality 20 -define tiff:predictor=2" ;;
            # ImageMagick reaches libaom through libheif, whose quality 90 and speed are its
            # own: the nearest it comes to the same settings.
            avif) same="-quality 90 -define heic:speed=8" ;;
        esac
        # libvips's own names for the same settings; its effort 1 is libaom's speed 8.
        case $out in
            png) vsame="[compression=2,filter=all]" ;;
            jpg) vsame="[Q=90,subsample-mode=on]" ;;
            webp) vsame="[Q=90]" ;;
            tif) vsame="[compression=deflate,predictor=horizontal,level=2]" ;;
            avif) vsame="[Q=90,compression=av1,effort=1]" ;;
        esac
        hyperfine -N --warmup 1 --runs "$runs" --export-markdown "${format}_$size.md" \
            -n "recolor-cli --steps 1" "$cli --steps 1 $in out_cli.$out" \
            -n "recolor-cli --steps 1, colours kept" \
            "$cli --steps 1 --multiply 255,255,255 $in out_kept.$out" \
            -n "decode and encode only" "$floor $in out_floor.$out" \
            -n "ImageMagick multiply" "$magick $in $multiply $same out_im.$out" \
            -n "vips linear" "vips linear $in out_vips.$out$vsame '1 0 0' '0 0 0' --uchar"
    done
done
echo "tables in $work"
