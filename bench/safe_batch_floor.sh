#!/bin/sh
# Times recolor-cli converting COUNT (default 20000) copies of one 64 x 64 PNG from a list on
# two jobs beside plain_copy saving the same files as safely on two threads: the share of the
# floor a batch of small files reaches. In the same run: plain_copy --png, which decodes and
# encodes each PNG with libpng at recolor-cli's settings before the same save (the floor for
# the coding), and both programs on the same picture as a BMP.
#
#   bench/safe_batch_floor.sh BUILD_DIR FOLDER [COUNT] [RUNS]    (FOLDER best on tmpfs)
set -eu
build=$1 root=$2 count=${3:-20000} runs=${4:-5}
cli=$build/cli/recolor-cli copy=$build/bench/plain_copy
rm -rf "$root" && mkdir -p "$root/in" "$root/bmp"
python3 - "$root/one.bmp" <<'PY'
import struct, sys
side = 64
pixels = b"".join(bytes(((x * 4) & 255, (y * 4) & 255, ((x + y) * 2) & 255))
                  for y in range(side) for x in range(side))
header = b"BM" + struct.pack("<IHHI", 54 + len(pixels), 0, 0, 54)
header += struct.pack("<IiiHHIIiiII", 40, side, side, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
open(sys.argv[1], "wb").write(header + pixels)
PY
"$cli" --format png "$root/one.bmp" "$root/one.png"
python3 - "$root" "$count" <<'PY'
import sys
root, count = sys.argv[1], int(sys.argv[2])
png = open(f"{root}/one.png", "rb").read()
bmp = open(f"{root}/one.bmp", "rb").read()
for i in range(count):
    open(f"{root}/in/p{i:06d}.png", "wb").write(png)
    open(f"{root}/bmp/p{i:06d}.bmp", "wb").write(bmp)
PY
find "$root/in" -name '*.png' -print0 > "$root/list"
find "$root/bmp" -name '*.bmp' -print0 > "$root/bmplist"
hyperfine --runs "$runs" --warmup 1 --export-markdown "$root/result.md" \
    --prepare "rm -rf '$root/out' && mkdir '$root/out'" \
    -n "recolor-cli, PNG" \
    "'$cli' --jobs 2 --steps 1 --files-from - --null --output-dir '$root/out' < '$root/list'" \
    -n "plain_copy --sync, PNG" \
    "xargs -0 '$copy' --sync --jobs 2 --output-dir '$root/out' < '$root/list'" \
    -n "plain_copy --sync --png, PNG" \
    "xargs -0 '$copy' --sync --png --jobs 2 --output-dir '$root/out' < '$root/list'" \
    -n "recolor-cli, BMP" \
    "'$cli' --jobs 2 --steps 1 --files-from - --null --output-dir '$root/out' < '$root/bmplist'" \
    -n "plain_copy --sync, BMP" \
    "xargs -0 '$copy' --sync --jobs 2 --output-dir '$root/out' < '$root/bmplist'"
