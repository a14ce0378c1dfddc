#!/usr/bin/env python3
"""Writes a WIDTH x HEIGHT 8-bit RGB PNG of the window's sample photograph (a 24-bit bottom-up
BMP file) repeated across and down: photographic rows at any size, for bench/stream_bench.sh.

    bench/tiled_photo.py SAMPLE.bmp OUT.png WIDTH HEIGHT
"""
import struct
import sys
import zlib


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))


def main():
    sample, path = sys.argv[1], sys.argv[2]
    width, height = int(sys.argv[3]), int(sys.argv[4])
    data = open(sample, "rb").read()
    offset = struct.unpack("<I", data[10:14])[0]
    _, tile_width, tile_height, _, bits = struct.unpack("<IiiHH", data[14:30])
    if bits != 24 or tile_height <= 0:
        sys.exit("a 24-bit bottom-up BMP file is wanted")
    stride = (tile_width * 3 + 3) // 4 * 4
    tile = []
    for y in range(tile_height):
        start = offset + (tile_height - 1 - y) * stride
        bgr = bytearray(data[start:start + tile_width * 3])
        bgr[0::3], bgr[2::3] = bgr[2::3], bgr[0::3]
        repeated = bytes(bgr) * (width // tile_width + 1)
        tile.append(b"\0" + repeated[:width * 3])
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n")
        out.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)))
        deflate = zlib.compressobj(1)
        for y in range(height):
            piece = deflate.compress(tile[y % tile_height])
            if piece:
                out.write(chunk(b"IDAT", piece))
        out.write(chunk(b"IDAT", deflate.flush()))
        out.write(chunk(b"IEND", b""))


if __name__ == "__main__":
    main()
