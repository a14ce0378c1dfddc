#!/usr/bin/env python3
"""Writes a WIDTH x HEIGHT 8-bit RGB PNG of soft gradients, row by row: small on disk however
large the picture, so that bench/stream_bench.sh can make gigapixel inputs in seconds.

    bench/flat_png.py OUT.png WIDTH HEIGHT [rgba|rgba-late]

With rgba the picture has opacity, every pixel opaque; with rgba-late all but one pixel of its
last row, so that a reader learns it is translucent only at the end.
"""
import struct
import sys
import zlib


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))


def main():
    path, width, height = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    kind = sys.argv[4] if len(sys.argv) > 4 else "rgb"
    alpha = kind.startswith("rgba")
    step = 4 if alpha else 3
    # Red rises across the picture, green down it, blue in bands of 64 rows.
    red = bytes(x * 255 // max(width - 1, 1) for x in range(width))
    row = bytearray(1 + step * width)
    row[1::step] = red
    if alpha:
        row[4::step] = b"\xff" * width
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n")
        out.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6 if alpha else 2, 0, 0, 0)))
        deflate = zlib.compressobj(1)
        pending = []
        size = 0
        for y in range(height):
            row[2::step] = bytes([y * 255 // max(height - 1, 1)]) * width
            row[3::step] = bytes([(y // 64) % 2 * 128]) * width
            if kind == "rgba-late" and y == height - 1:
                row[-1] = 128
            piece = deflate.compress(bytes(row))
            if piece:
                pending.append(piece)
                size += len(piece)
            if size >= 1 << 20:
                out.write(chunk(b"IDAT", b"".join(pending)))
                pending, size = [], 0
        pending.append(deflate.flush())
        out.write(chunk(b"IDAT", b"".join(pending)))
        out.write(chunk(b"IEND", b""))


if __name__ == "__main__":
    main()
