#!/bin/sh
# Times recolor-cli beside ImageMagick doing the same conversions and beside a plain
# read-and-write of the same file, side by side with hyperfine, on a 1152 x 768 and a
# 6000 x 4000 24-bit picture of random pixels. Writes a Markdown table for each case.
#
#   bench/compare_cli.sh BUILD_DIR [WORK_DIR]
#
# BUILD_DIR is a build with -DRECOLOR_BUILD_BENCH=ON; WORK_DIR (default: a new temporary
# folder) holds the pictures, the outputs and the tables. A WORK_DIR on tmpfs (/dev/shm)
# leaves the disk out of the comparison.
set -eu

build=$(cd "$1" && pwd)
work=${2:-$(mktemp -d)}
mkdir -p "$work"
cli="$build/cli/recolor-cli"
plain="$build/bench/plain_copy"

for size in 1152x768 6000x4000; do
    python3 "$(dirname "$0")/random_bmp.py" "$work/in_$size.bmp" "${size%x*}" "${size#*x}"
done

cd "$work"
for size in 1152x768 6000x4000; do
    in="in_$size.bmp"
    # Multiply by 255,0,0: red kept, green and blue cleared.
    hyperfine -N --warmup 3 --runs 20 --export-markdown "multiply_$size.md" \
        -n "recolor-cli --steps 1" "$cli --steps 1 $in out_cli.bmp" \
        -n "convert -evaluate multiply" \
        "convert $in -channel R -evaluate multiply 1 -channel G,B -evaluate multiply 0 +channel out_im.bmp" \
        -n "plain read and write" "$plain $in out_plain.bmp" \
        -n "plain read, write, fsync" "$plain --sync $in out_plain.bmp"
    # Half the picture, half the colour 0,255,255.
    hyperfine -N --warmup 3 --runs 20 --export-markdown "blend_$size.md" \
        -n "recolor-cli --steps 2" "$cli --steps 2 $in out_cli.bmp" \
        -n "convert -colorize 50%" "convert $in -fill rgb(0,255,255) -colorize 50% out_im.bmp"
done
echo "tables in $work"
