#!/bin/sh
# Peak memory (/usr/bin/time's maximum resident set) and time of recolor-cli --steps 1 on the
# PNG files it streams (and BMP files, written as BMP), beside libvips's `vips linear` doing the same multiply at the same
# settings (zlib level 2, every row filter tried), both held to the same processors, at
# 6000 x 4000, 20000 x 20000 and 30000 x 30000. With BASE_CLI (a recolor-cli built from an
# earlier commit) also the instructions callgrind counts for PNG and JPEG both ways at
# 1152 x 768 and 6000 x 4000 (an RGBA PNG among them), and the time of 2,000 tiny files, each
# beside BASE_CLI's. Writes results.md in WORK_DIR.
#
#   bench/stream_bench.sh BUILD_DIR [WORK_DIR]
#
# CORES (default 0,1: the two processors of a CI machine) is taskset's list; SIZES narrows the
# large sizes, BMP_SIZES those of BMP. libvips-tools is installed here when missing and this runs as root; it is no
# test dependency. The inputs are made by bench/flat_png.py (soft gradients, small on disk:
# 30000 x 30000 takes about 33 MB) and bench/tiled_photo.py (the sample photograph repeated).
set -eu

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
build=$(cd "$1" && pwd)
work=${2:-$(mktemp -d)}
mkdir -p "$work"
cli="$build/cli/recolor-cli"
cores=${CORES:-0,1}
base=${BASE_CLI:-}

if ! command -v vips >/dev/null 2>&1 && [ "$(id -u)" = 0 ]; then
    apt-get install -y --no-install-recommends libvips-tools >/dev/null
fi

cd "$work"
out=results.md
: >"$out"

# measure NAME COMMAND...: a table row of the wall time and the peak memory, and of the message
# of a run that fails (an earlier build refuses what passes its store limit).
measure() {
    name=$1
    shift
    note=
    if ! /usr/bin/time -f 'figures %e %M' -o time.txt taskset -c "$cores" "$@" >/dev/null \
        2>err.txt; then
        note=" failed: $(tr '\n' ' ' <err.txt)"
    fi
    # A failed run's status has a line of its own.
    figures=$(grep '^figures ' time.txt)
    figures=${figures#figures }
    echo "| $name$note | ${figures% *} s | $((${figures#* } / 1024)) MB |" >>"$out"
}

# table TITLE HEADINGS...: a Markdown table's title and head.
table() {
    title=$1
    shift
    row="|"
    rule="|"
    for heading in "$@"; do
        row="$row $heading |"
        rule="$rule---|"
    done
    printf '\n## %s\n\n%s\n%s\n' "$title" "$row" "$rule" >>"$out"
}

table "Streamed PNG to PNG, on processors $cores" run time "peak memory"
for size in ${SIZES:-6000x4000 20000x20000 30000x30000}; do
    in="flat_$size.png"
    [ -e "$in" ] || python3 "$here/flat_png.py" "$in" "${size%x*}" "${size#*x}"
    measure "recolor-cli $size" "$cli" --steps 1 "$in" out_cli.png
    if [ -n "$base" ]; then
        measure "earlier recolor-cli $size" "$base" --steps 1 "$in" out_base.png
    fi
    if command -v vips >/dev/null 2>&1; then
        measure "vips linear $size" vips linear "$in" "out_vips.png[compression=2,filter=all]" \
            "1 0 0" "0 0 0" --uchar
    fi
done
# With opacity: every pixel opaque, and all but one in the last row, the worst case, read and
# written twice.
for kind in rgba rgba-late; do
    in="flat_${kind}_6000x4000.png"
    [ -e "$in" ] || python3 "$here/flat_png.py" "$in" 6000 4000 "$kind"
    measure "recolor-cli 6000x4000 $kind" "$cli" --steps 1 "$in" out_cli.png
    if [ -n "$base" ]; then
        measure "earlier recolor-cli 6000x4000 $kind" "$base" --steps 1 "$in" out_base.png
    fi
done

# BMP rows: read from the file's end and written by offset from it. The BMP inputs are noise
# (bench/random_bmp.py), 1.2 GB at 20000 x 20000, and each output as large.
table "Streamed BMP, on processors $cores" run time "peak memory"
for size in ${BMP_SIZES:-6000x4000 20000x20000}; do
    bmp="noise_$size.bmp"
    [ -e "$bmp" ] || python3 "$here/random_bmp.py" "$bmp" "${size%x*}" "${size#*x}"
    png="flat_$size.png"
    [ -e "$png" ] || python3 "$here/flat_png.py" "$png" "${size%x*}" "${size#*x}"
    for in in "$bmp" "$png"; do
        measure "recolor-cli $in to BMP" "$cli" --steps 1 "$in" out_cli.bmp
        if [ -n "$base" ]; then
            measure "earlier recolor-cli $in to BMP" "$base" --steps 1 "$in" out_base.bmp
            cmp -s out_base.bmp out_cli.bmp || echo "outputs differ for $in to BMP" >&2
        fi
        rm -f out_cli.bmp out_base.bmp
    done
done

if [ -z "$base" ]; then
    echo "tables in $work/$out"
    exit 0
fi

# The instructions of a whole run, every thread counted.
instructions() {
    valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 |
        sed -n 's/.*Collected : //p'
}

table "Instructions (callgrind), --steps 1" input output earlier now change
for size in 1152x768 6000x4000; do
    photo="photo_$size.png"
    [ -e "$photo" ] || python3 "$here/tiled_photo.py" "$root/app/sample/sample.bmp" "$photo" \
        "${size%x*}" "${size#*x}"
    [ -e "photo_$size.jpg" ] || "$base" --steps 1 --multiply 255,255,255 "$photo" "photo_$size.jpg"
    for pair in png:png png:jpg jpg:png jpg:jpg; do
        in="photo_$size.${pair%:*}"
        to=${pair#*:}
        before=$(instructions "$base" --steps 1 "$in" "out_base.$to")
        after=$(instructions "$cli" --steps 1 "$in" "out_cli.$to")
        cmp -s "out_base.$to" "out_cli.$to" || echo "outputs differ for $in to $to" >&2
        change=$(python3 -c "print(f'{($after - $before) * 100 / $before:+.2f} %')")
        echo "| $in | $to | $before | $after | $change |" >>"$out"
    done
done
for in in flat_rgba_6000x4000.png flat_rgba-late_6000x4000.png; do
    before=$(instructions "$base" --steps 1 "$in" out_base.png)
    after=$(instructions "$cli" --steps 1 "$in" out_cli.png)
    cmp -s out_base.png out_cli.png || echo "outputs differ for $in" >&2
    change=$(python3 -c "print(f'{($after - $before) * 100 / $before:+.2f} %')")
    echo "| $in | png | $before | $after | $change |" >>"$out"
done

# 2,000 tiny files in one batch.
mkdir -p tiny out_tiny
python3 "$here/flat_png.py" tiny.png 16 16
i=0
while [ "$i" -lt 2000 ]; do
    cp tiny.png "tiny/t$i.png"
    i=$((i + 1))
done
table "2,000 tiny PNG files, one batch" run time "peak memory"
for round in 1 2 3; do
    measure "earlier recolor-cli, round $round" "$base" --steps 1 --output-dir out_tiny tiny/*.png
    measure "recolor-cli, round $round" "$cli" --steps 1 --output-dir out_tiny tiny/*.png
done
echo "tables in $work/$out"
