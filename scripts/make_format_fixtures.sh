#!/usr/bin/env bash
# Makes the small PNG, JPEG and WebP files that the format tests read, with ImageMagick, and
# through make_avif_heic_fixtures.sh the AVIF and HEIC ones, into tests/data/formats/. The files are kept in the repository; run this again only to
# change them. The EXIF block and the hostile headers are spliced in byte by byte, since
# ImageMagick writes neither on request.
set -euo pipefail

magick=${MAGICK_CONVERT:-/usr/bin/convert}
# Without the time of writing, so that making the files again changes nothing.
stamp_free="-define png:exclude-chunk=date,time"
out=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/tests/data/formats
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A smooth four-corner blend: every channel varies, and lossy coding stays close to it.
"$magick" -size 32x24 xc: -sparse-color Bilinear '0,0 red 31,0 yellow 0,23 blue 31,23 white' \
    "$work/base.png"
# Opacity from clear on the left to opaque on the right.
"$magick" "$work/base.png" -alpha set -channel A -fx 'i/(w-1)' +channel "$work/alpha.png"
# Opacity that is either none or full, for a palette with one transparent entry.
"$magick" "$work/base.png" -alpha set -channel A -fx 'i<8?0:1' +channel "$work/cutout.png"

"$magick" "$work/base.png" -define png:color-type=2 $stamp_free "PNG24:$out/png_rgb.png"
"$magick" "$work/alpha.png" -define png:color-type=6 $stamp_free "PNG32:$out/png_rgba.png"
"$magick" "$work/base.png" -colorspace Gray -depth 8 -define png:color-type=0 \
    $stamp_free "$out/png_grey.png"
"$magick" "$work/alpha.png" -colorspace Gray -depth 8 -define png:color-type=4 \
    $stamp_free "$out/png_grey_alpha.png"
"$magick" "$work/base.png" +dither -colors 64 -define png:color-type=3 $stamp_free \
    "$out/png_palette.png"
"$magick" "$work/cutout.png" +dither -colors 64 $stamp_free "PNG8:$out/png_palette_trns.png"
# 16 bits a channel, with values whose nearest 8-bit value differs from their high byte:
# 0x00FF, 0x01FF and 0x10FF become 1, 2 and 17 (dropping the low byte would give 0, 1, 16).
"$magick" -size 4x2 'xc:#00FF01FF10FF' -depth 16 $stamp_free "PNG48:$out/png_rgb16.png"

"$magick" "$work/base.png" -quality 92 "$out/jpeg_baseline.jpg"
"$magick" "$work/base.png" -quality 92 -interlace JPEG "$out/jpeg_progressive.jpg"
"$magick" "$work/base.png" -colorspace CMYK -quality 92 "$out/jpeg_cmyk.jpg"

# A small RGB display profile: the 128-byte header with a D50 illuminant, a white point and a
# copyright text, which keeps it from compressing into fewer bytes than libpng reads at once.
python3 - "$work/display.icc" <<'PY'
import struct, sys
d50 = struct.pack('>iii', 0xF6D6, 0x10000, 0xD32D)
white = b'XYZ ' + bytes(4) + d50
text = b'text' + bytes(4) + b'Test profile of the recolor format fixtures: 0123456789 ' \
    b'ABCDEFGHIJKLMNOPQRSTUVWXYZ abcdefghijklmnopqrstuvwxyz.\0'
text += bytes(-len(text) % 4)
table_end = 128 + 4 + 2 * 12
tags = struct.pack('>I', 2) + b'wtpt' + struct.pack('>II', table_end, len(white)) + \
    b'cprt' + struct.pack('>II', table_end + len(white), len(text))
size = table_end + len(white) + len(text)
header = struct.pack('>II', size, 0) + bytes([2, 0x10, 0, 0]) + b'mntrRGB XYZ ' + bytes(12) + \
    b'acsp' + bytes(28) + d50 + bytes(48)
open(sys.argv[1], 'wb').write(header + tags + white + text)
PY
"$magick" "$work/base.png" -profile "$work/display.icc" -quality 92 "$work/icc.jpg"
# EXIF with one entry, orientation 6 (turned a quarter clockwise), in an APP1 segment placed
# right after the start-of-image marker.
exif='Exif\x00\x00II*\x00\x08\x00\x00\x00\x01\x00\x12\x01\x03\x00\x01\x00\x00\x00\x06\x00\x00\x00\x00\x00\x00\x00'
{
    head -c 2 "$work/icc.jpg"
    printf '\xff\xe1\x00\x22'
    printf "$exif"
    tail -c +3 "$work/icc.jpg"
} >"$out/jpeg_icc_exif.jpg"

"$(dirname "${BASH_SOURCE[0]}")/make_avif_heic_fixtures.sh" "$work/display.icc"

"$magick" "$work/base.png" -quality 90 "$out/webp_lossy.webp"
"$magick" "$work/base.png" -define webp:lossless=true "$out/webp_lossless.webp"
"$magick" "$work/alpha.png" -quality 90 "$out/webp_alpha.webp"

# How ImageMagick decodes each file, as raw 8-bit RGBA rows from the top: what our decoding
# through the libraries must give.
mkdir -p "$out/decoded"
for file in "$out"/png_* "$out"/jpeg_* "$out"/webp_*; do
    name=$(basename "$file")
    "$magick" "$file" -depth 8 "RGBA:$out/decoded/${name%.*}.rgba"
done

# Files of a few hundred bytes whose headers claim 40000 x 40000 pixels.
python3 - "$out/png_rgb.png" "$out/jpeg_baseline.jpg" "$out" <<'PY'
import struct, sys, zlib
png, jpeg, out = sys.argv[1:4]

data = bytearray(open(png, 'rb').read())
ihdr = 8  # the IHDR chunk follows the signature
data[ihdr + 8:ihdr + 16] = struct.pack('>II', 40000, 40000)
data[ihdr + 21:ihdr + 25] = struct.pack('>I', zlib.crc32(bytes(data[ihdr + 4:ihdr + 21])))
open(f'{out}/huge_claim.png', 'wb').write(data)

# Claims within the store limit that a file this short cannot hold: 1 x 500,000,000 RGB and
# 100,000,000 x 1 RGBA with 16-bit samples.
def tiny_png(width, height, depth, colour):
    def chunk(kind, body):
        return struct.pack('>I', len(body)) + kind + body + struct.pack('>I', zlib.crc32(kind + body))
    ihdr_body = struct.pack('>IIBBBBB', width, height, depth, colour, 0, 0, 0)
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', ihdr_body) +
            chunk(b'IDAT', zlib.compress(b'\x00' * 64)) + chunk(b'IEND', b''))
open(f'{out}/tall_claim.png', 'wb').write(tiny_png(1, 500_000_000, 8, 2))
open(f'{out}/wide_claim.png', 'wb').write(tiny_png(100_000_000, 1, 16, 6))

# A progressive JPEG whose header claims 25000 x 25000, within the store limit.
data = bytearray(open(f'{out}/jpeg_progressive.jpg', 'rb').read())
sof = data.index(b'\xff\xc2')
data[sof + 5:sof + 9] = struct.pack('>HH', 25000, 25000)
open(f'{out}/tall_claim.jpg', 'wb').write(data)

data = bytearray(open(jpeg, 'rb').read())
sof = data.index(b'\xff\xc0')
data[sof + 5:sof + 9] = struct.pack('>HH', 40000, 40000)
open(f'{out}/huge_claim.jpg', 'wb').write(data)

# A WebP frame holds at most 16384 x 16384 pixels: a lossless header claiming that many with
# transparency, then a little noise.
header = (16384 - 1) | (16384 - 1) << 14 | 1 << 28
vp8l = b'\x2f' + struct.pack('<I', header) + bytes(range(7, 250, 3))
chunk = b'VP8L' + struct.pack('<I', len(vp8l)) + vp8l + b'\x00' * (len(vp8l) % 2)
body = b'WEBP' + chunk
open(f'{out}/huge_claim.webp', 'wb').write(b'RIFF' + struct.pack('<I', len(body)) + body)
PY
ls -l "$out" "$out/decoded"
