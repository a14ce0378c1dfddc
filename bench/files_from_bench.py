#!/usr/bin/env python3
"""A large batch through --files-from: files a second, peak memory and time to first output.

files_from_bench.py RECOLOR_CLI FOLDER [COUNT]

Writes COUNT (default 100000) copies of one 64 x 64 PNG into FOLDER/in (best on tmpfs), then
converts them with --steps 12 -0 --files-from - --output-dir FOLDER/out --report, names on
standard input,
once and again with --skip-existing. Peak memory is /usr/bin/time's maximum resident set size.
"""
import os
import shutil
import struct
import subprocess
import sys
import time

cli, root = sys.argv[1], sys.argv[2]
count = int(sys.argv[3]) if len(sys.argv) > 3 else 100000
os.makedirs(root, exist_ok=True)

side = 64
pixels = b"".join(
    bytes(((x * 4) & 255, (y * 4) & 255, ((x + y) * 2) & 255)) for y in range(side) for x in range(side)
)
header = b"BM" + struct.pack("<IHHI", 54 + len(pixels), 0, 0, 54)
header += struct.pack("<IiiHHIIiiII", 40, side, side, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
with open(os.path.join(root, "one.bmp"), "wb") as f:
    f.write(header + pixels)
subprocess.run([cli, "--format", "png", os.path.join(root, "one.bmp"), os.path.join(root, "one.png")],
               check=True)
with open(os.path.join(root, "one.png"), "rb") as f:
    png = f.read()

inputs = os.path.join(root, "in")
shutil.rmtree(inputs, ignore_errors=True)
os.makedirs(inputs)
names = []
for i in range(count):
    name = os.path.join(inputs, f"p{i:06d}.png")
    with open(name, "wb") as f:
        f.write(png)
    names.append(name.encode() + b"\0")
names = b"".join(names)
out = os.path.join(root, "out")
shutil.rmtree(out, ignore_errors=True)


def run(extra, label):
    start = time.monotonic()
    process = subprocess.Popen(
        ["/usr/bin/time", "-f", "%M", cli, "--steps", "12", "-0", "--files-from", "-",
         "--output-dir", out, "--report", os.path.join(root, "report.jsonl")] + extra,
        stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    process.stdin.write(names)
    process.stdin.close()
    first = None
    while process.poll() is None:
        if first is None and os.path.isdir(out) and any(True for _ in os.scandir(out)):
            first = time.monotonic() - start
        time.sleep(0.002)
    seconds = time.monotonic() - start
    peak = process.stderr.read().decode().split()[-1]
    shown_first = "-" if first is None else f"{first * 1000:.0f} ms"
    print(f"{label}: exit {process.returncode}, {seconds:.1f} s, {count / seconds:.0f} files/s, "
          f"first output {shown_first}, peak {int(peak) / 1024:.0f} MiB")


run([], "first run")
run(["--skip-existing"], "--skip-existing rerun")
