#!/usr/bin/env python3
"""Writes a 24-bit BMP of random pixels: random_bmp.py PATH WIDTH HEIGHT"""
import os
import struct
import sys

path, width, height = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
size = (width * 3 + 3) // 4 * 4 * height
header = b"BM" + struct.pack("<IHHI", 54 + size, 0, 0, 54) + struct.pack(
    "<IiiHHIIiiII", 40, width, height, 1, 24, 0, size, 2835, 2835, 0, 0)
with open(path, "wb") as out:
    out.write(header + os.urandom(size))
