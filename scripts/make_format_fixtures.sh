#!/usr/bin/env bash
# Makes the small PNG, JPEG, WebP and TIFF files that the format tests read, with ImageMagick,
# through make_avif_heic_fixtures.sh the AVIF and HEIC ones, and through
# make_spliced_fixtures.py those put together from them, into tests/data/formats/.
# The files are kept in the repository; run this again only to
# change them (scripts/setup.sh fixtures installs the tools and runs it). The EXIF block and the hostile headers are spliced in byte by byte, since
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
# Adam7: its rows are whole only after the last pass, so it is never streamed.
"$magick" "$work/base.png" -define png:color-type=2 -interlace PNG $stamp_free \
    "PNG24:$out/png_interlaced.png"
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

# A CMYK printer profile of our own making, and an sRGB display profile to convert into.
# The printer's one table takes ink amounts to Lab through a model of impure inks on paper a
# little darker than white, so that its colours are far from those of the plain rule. The
# sRGB profile is the standard one: primaries adapted to D50 and the sRGB curve.
python3 - "$work/cmyk.icc" "$work/srgb.icc" <<'PY'
import struct, sys
from itertools import product

def s15(value):
    return struct.pack('>i', round(value * 65536))
d50 = (0.9642, 1.0, 0.8249)
to_xyz = ((0.4360747, 0.3850649, 0.1430804),
          (0.2225045, 0.7168786, 0.0606169),
          (0.0139322, 0.0971045, 0.7141733))

def profile(device_class, colour_space, pcs, tags):
    table_end = 128 + 4 + 12 * len(tags)
    directory, data = b'', b''
    for signature, body in tags:
        body += bytes(-len(body) % 4)
        directory += signature + struct.pack('>II', table_end + len(data), len(body))
        data += body
    size = table_end + len(data)
    header = (struct.pack('>II', size, 0) + bytes([2, 0x10, 0, 0]) + device_class +
              colour_space + pcs + bytes(12) + b'acsp' + bytes(24) + struct.pack('>I', 0) +
              b''.join(s15(v) for v in d50) + bytes(48))
    return header + struct.pack('>I', len(tags)) + directory + data

white = b'XYZ ' + bytes(4) + b''.join(s15(v) for v in d50)

def lab_of(c, m, y, k):
    paper = 0.92
    linear = (paper * (1 - 0.95 * c) * (1 - 0.15 * m) * (1 - 0.05 * y) * (1 - 0.9 * k),
              paper * (1 - 0.25 * c) * (1 - 0.9 * m) * (1 - 0.1 * y) * (1 - 0.9 * k),
              paper * (1 - 0.1 * c) * (1 - 0.2 * m) * (1 - 0.92 * y) * (1 - 0.9 * k))
    xyz = [sum(row[i] * linear[i] for i in range(3)) / d50[n] for n, row in enumerate(to_xyz)]
    f = [t ** (1 / 3) if t > 216 / 24389 else (24389 / 27 * t + 16) / 116 for t in xyz]
    return 116 * f[1] - 16, 500 * (f[0] - f[1]), 200 * (f[1] - f[2])

grid = 5
clut = b''
for inks in product(range(grid), repeat=4):  # the first channel varies slowest
    lightness, a, b = lab_of(*(i / (grid - 1) for i in inks))
    encoded = (lightness * 65280 / 100, (a + 128) * 256, (b + 128) * 256)
    clut += b''.join(struct.pack('>H', min(65535, max(0, round(v)))) for v in encoded)
identity = struct.pack('>HH', 0, 65535)
lut = (b'mft2' + bytes(4) + bytes([4, 3, grid, 0]) +
       b''.join(s15(1.0 if row == col else 0.0) for row in range(3) for col in range(3)) +
       struct.pack('>HH', 2, 2) + identity * 4 + clut + identity * 3)
open(sys.argv[1], 'wb').write(profile(b'prtr', b'CMYK', b'Lab ', [(b'wtpt', white), (b'A2B0', lut)]))

curve = (b'para' + bytes(4) + struct.pack('>HH', 3, 0) + s15(2.4) + s15(1 / 1.055) +
         s15(0.055 / 1.055) + s15(1 / 12.92) + s15(0.04045))
colorants = [(name, b'XYZ ' + bytes(4) + b''.join(s15(to_xyz[row][col]) for row in range(3)))
             for col, name in enumerate((b'rXYZ', b'gXYZ', b'bXYZ'))]
open(sys.argv[2], 'wb').write(profile(b'mntr', b'RGB ', b'XYZ ', [(b'wtpt', white)] + colorants +
                                       [(b'rTRC', curve), (b'gTRC', curve), (b'bTRC', curve)]))
PY
# CMYK samples of the plain rule, tagged with the printer profile: their colours are the
# profile's.
"$magick" "$work/base.png" -colorspace CMYK -profile "$work/cmyk.icc" -quality 92 \
    "$out/jpeg_cmyk_profile.jpg"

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

# The same display profile, EXIF block and an XMP packet with text beyond ASCII, in each
# format's own place: PNG iCCP, eXIf and an uncompressed iTXt chunk named XML:com.adobe.xmp
# before the pixels; JPEG APP1 (EXIF), APP1 (XMP) and APP2 (ICC) after the start-of-image
# marker; WebP ICCP, EXIF and "XMP " chunks around the picture under a VP8X header.
# ImageMagick writes the XMP packet of neither PNG nor WebP in those places.
cat >"$out/packet.xmp" <<'XMP'
<?xpacket begin="﻿" id="W5M0MpCehiHzreSzNTczkc9d"?>
<x:xmpmeta xmlns:x="adobe:ns:meta/">
 <rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">
  <rdf:Description rdf:about="" xmlns:dc="http://purl.org/dc/elements/1.1/">
   <dc:title><rdf:Alt><rdf:li xml:lang="x-default">Dégradé – 四隅</rdf:li></rdf:Alt></dc:title>
  </rdf:Description>
 </rdf:RDF>
</x:xmpmeta>
<?xpacket end="w"?>
XMP
"$magick" "$work/base.png" -define png:color-type=2 $stamp_free "PNG24:$work/plain.png"
"$magick" "$work/base.png" -quality 92 "$work/plain.jpg"
"$magick" "$work/base.png" -quality 90 "$work/plain.webp"
python3 - "$work/display.icc" "$out/packet.xmp" "$work" "$out" <<'PY'
import struct, sys, zlib
icc, xmp = (open(name, 'rb').read() for name in sys.argv[1:3])
work, out = sys.argv[3:5]
exif = b'II*\x00\x08\x00\x00\x00\x01\x00\x12\x01\x03\x00\x01\x00\x00\x00\x06\x00\x00\x00\x00\x00\x00\x00'

def png_chunk(kind, body):
    return struct.pack('>I', len(body)) + kind + body + struct.pack('>I', zlib.crc32(kind + body))
png = open(f'{work}/plain.png', 'rb').read()
after_ihdr = 8 + 25
extra = (png_chunk(b'iCCP', b'display\0\0' + zlib.compress(icc)) + png_chunk(b'eXIf', exif) +
         png_chunk(b'iTXt', b'XML:com.adobe.xmp\0\0\0\0\0' + xmp))
open(f'{out}/png_icc_exif_xmp.png', 'wb').write(png[:after_ihdr] + extra + png[after_ihdr:])

def jpeg_segment(marker, body):
    return bytes([0xFF, marker]) + struct.pack('>H', 2 + len(body)) + body
jpeg = open(f'{work}/plain.jpg', 'rb').read()
extra = (jpeg_segment(0xE1, b'Exif\0\0' + exif) +
         jpeg_segment(0xE1, b'http://ns.adobe.com/xap/1.0/\0' + xmp) +
         jpeg_segment(0xE2, b'ICC_PROFILE\0\x01\x01' + icc))
open(f'{out}/jpeg_icc_exif_xmp.jpg', 'wb').write(jpeg[:2] + extra + jpeg[2:])

def riff_chunk(kind, body):
    return kind + struct.pack('<I', len(body)) + body + b'\0' * (len(body) % 2)
webp = open(f'{work}/plain.webp', 'rb').read()
assert webp[12:16] == b'VP8 ', 'a simple lossy file'
picture = webp[12:]
width, height = (value & 0x3FFF for value in struct.unpack('<HH', picture[14:18]))
flags = 0x20 | 0x08 | 0x04  # ICC, EXIF, XMP
vp8x = bytes([flags, 0, 0, 0]) + (width - 1).to_bytes(3, 'little') + (height - 1).to_bytes(3, 'little')
body = (b'WEBP' + riff_chunk(b'VP8X', vp8x) + riff_chunk(b'ICCP', icc) + picture +
        riff_chunk(b'EXIF', exif) + riff_chunk(b'XMP ', xmp))
open(f'{out}/webp_icc_exif_xmp.webp', 'wb').write(b'RIFF' + struct.pack('<I', len(body)) + body)
PY

# A camera's EXIF block, big-endian as many cameras write it: make and model in the first
# directory, and in the Exif sub-IFD the settings of the shot, among them a SHORT where the
# field is a LONG, a maker note whose offsets count from elsewhere, a field of the wrong type
# and a tag nobody knows.
python3 - "$work/plain.jpg" "$out/jpeg_camera_exif.jpg" <<'PY'
import struct, sys

def directory(start, entries):
    """The entries (tag, type, count, value bytes) as a directory at `start`, values after it."""
    values_at = start + 2 + 12 * len(entries) + 4
    table, values = struct.pack('>H', len(entries)), b''
    for tag, kind, count, data in sorted(entries):
        if len(data) <= 4:
            table += struct.pack('>HHI', tag, kind, count) + data.ljust(4, b'\0')
        else:
            table += struct.pack('>HHII', tag, kind, count, values_at + len(values))
            values += data + b'\0' * (len(data) % 2)
    return table + struct.pack('>I', 0) + values

def text(value):
    return (2, len(value) + 1, value.encode() + b'\0')

settings = [
    (0x829A, 5, 1, struct.pack('>II', 1, 125)),        # ExposureTime
    (0x829D, 5, 1, struct.pack('>II', 28, 5)),         # FNumber
    (0x8827, 3, 1, struct.pack('>H', 200)),            # ISO
    (0x9000, 7, 4, b'0232'),                           # ExifVersion
    (0x9003, *text('2024:05:06 07:08:09')),            # DateTimeOriginal
    (0x9204, 10, 1, struct.pack('>ii', -1, 3)),        # ExposureBiasValue
    (0x9209, 4, 1, struct.pack('>I', 16)),             # Flash, a LONG: wrong type
    (0x920A, 5, 1, struct.pack('>II', 35, 1)),         # FocalLength
    (0x927C, 7, 12, b'Nikon\0\x02\x10\0\0\0\x08'),    # MakerNote
    (0x9286, 7, 13, b'ASCII\0\0\0hello'),             # UserComment
    (0xA002, 3, 1, struct.pack('>H', 32)),             # PixelXDimension, a SHORT
    (0xA434, *text('Prime 35')),                       # LensModel
    (0xC000, 3, 1, struct.pack('>H', 7)),              # unknown
]
first = [(0x010F, *text('recolor camera')), (0x0110, *text('R1')), (0x8769, 4, 1, b'')]
size = len(directory(8, first))
first[2] = (0x8769, 4, 1, struct.pack('>I', 8 + size))
exif = b'MM\0*' + struct.pack('>I', 8) + directory(8, first) + directory(8 + size, settings)
segment = b'Exif\0\0' + exif
jpeg = open(sys.argv[1], 'rb').read()
app1 = b'\xff\xe1' + struct.pack('>H', 2 + len(segment)) + segment
open(sys.argv[2], 'wb').write(jpeg[:2] + app1 + jpeg[2:])
PY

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
# The CMYK file through its profile into sRGB, perceptually, in place of the plain rule.
"$magick" "$out/jpeg_cmyk_profile.jpg" -intent Perceptual -profile "$work/srgb.icc" -depth 8 \
    "RGBA:$out/decoded/jpeg_cmyk_profile.rgba"

"$(dirname "${BASH_SOURCE[0]}")/make_tiff_fixtures.sh" "$work" "$out"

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

# JPEG files that libjpeg decodes whole with a warning, as djpeg shows: three bytes that belong
# to nothing before the frame header; an EXIF segment whose length leaves ten of its bytes
# outside it; the end-of-image marker missing.
data = open(jpeg, 'rb').read()
sof = data.index(b'\xff\xc0')
open(f'{out}/jpeg_extraneous.jpg', 'wb').write(data[:sof] + b'\x00\x01\x02' + data[sof:])
data = bytearray(open(f'{out}/jpeg_icc_exif.jpg', 'rb').read())
app1 = data.index(b'\xff\xe1')
length = struct.unpack('>H', data[app1 + 2:app1 + 4])[0]
data[app1 + 2:app1 + 4] = struct.pack('>H', length - 10)
open(f'{out}/jpeg_exif_short.jpg', 'wb').write(data)
open(f'{out}/jpeg_no_end.jpg', 'wb').write(open(jpeg, 'rb').read()[:-2])

# A WebP frame holds at most 16384 x 16384 pixels: a lossless header claiming that many with
# transparency, then a little noise.
header = (16384 - 1) | (16384 - 1) << 14 | 1 << 28
vp8l = b'\x2f' + struct.pack('<I', header) + bytes(range(7, 250, 3))
chunk = b'VP8L' + struct.pack('<I', len(vp8l)) + vp8l + b'\x00' * (len(vp8l) % 2)
body = b'WEBP' + chunk
open(f'{out}/huge_claim.webp', 'wb').write(b'RIFF' + struct.pack('<I', len(body)) + body)
PY
# The animations and the AVIF file libavif refuses, put together from the files above.
python3 "$(dirname "${BASH_SOURCE[0]}")/make_spliced_fixtures.py"

ls -l "$out" "$out/decoded"
