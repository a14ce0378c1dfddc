#!/bin/sh
# Times recolor-cli --output-dir on 200 pictures of the sample photograph's size and on 20
# of 6000 x 4000, with one job and with JOBS, beside a plain read-and-write of the same
# files on the same number of threads (plain_copy --jobs, one reused buffer per thread).
# Writes a Markdown table for each set and prints files per second.
#
#   bench/batch_bench.sh BUILD_DIR [WORK_DIR] [JOBS]
#
# BUILD_DIR is a build with -DRECOLOR_BUILD_BENCH=ON. WORK_DIR (default: a new temporary
# folder) holds the pictures, the outputs and the tables; on tmpfs (/dev/shm) it leaves the
# disk out. JOBS defaults to the processors this shell may run on. The large set needs
# about 3 GB in WORK_DIR.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$1" && pwd)
work=${2:-$(mktemp -d)}
jobs=${3:-$(nproc)}
mkdir -p "$work"
cli="$build/cli/recolor-cli"
plain="$build/bench/plain_copy"

# make_set NAME COUNT SOURCE: COUNT copies of SOURCE in $work/NAME.
make_set() {
    mkdir -p "$work/$1" "$work/out_$1"
    i=0
    while [ "$i" -lt "$2" ]; do
        cp "$3" "$work/$1/$(printf 'p%03d.bmp' "$i")"
        i=$((i + 1))
    done
}

make_set small 200 "$here/../app/sample/sample.bmp"
python3 "$here/random_bmp.py" "$work/large.bmp" 6000 4000
make_set large 20 "$work/large.bmp"
rm "$work/large.bmp"

for set in small large; do
    files=$(ls "$work/$set"/*.bmp | tr '\n' ' ')
    out="$work/out_$set"
    count=$(ls "$work/$set" | wc -l)
    hyperfine -N --warmup 2 --runs 10 --export-markdown "$work/batch_$set.md" \
        --export-json "$work/batch_$set.json" \
        -n "recolor-cli --jobs 1" "$cli --steps 1 --jobs 1 --output-dir $out $files" \
        -n "recolor-cli --jobs $jobs" "$cli --steps 1 --jobs $jobs --output-dir $out $files" \
        -n "plain read and write, 1 thread" "$plain --jobs 1 --output-dir $out $files" \
        -n "plain read and write, $jobs threads" "$plain --jobs $jobs --output-dir $out $files"
    python3 - "$work/batch_$set.json" "$count" <<'PY'
import json, sys
results = json.load(open(sys.argv[1]))["results"]
count = int(sys.argv[2])
for r in results:
    print(f"{r['command']:40} {r['mean'] * 1000:8.1f} ms  {count / r['mean']:8.0f} files/s")
PY
done
echo "tables in $work"
