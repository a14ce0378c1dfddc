#!/usr/bin/env bash
# Makes the small TIFF files that the format tests read, with ImageMagick, libtiff's tools,
# exiftool and Pillow, and by hand those no tool here writes, from the pictures
# make_format_fixtures.sh draws; and how ImageMagick or libtiff decode them.
#   scripts/make_tiff_fixtures.sh WORK OUT
# WORK holds base.png, alpha.png and display.icc; the files go to OUT and OUT/decoded.
set -euo pipefail

work=${1:?usage: make_tiff_fixtures.sh WORK OUT}
out=${2:?usage: make_tiff_fixtures.sh WORK OUT}
magick=${MAGICK_CONVERT:-/usr/bin/convert}
rgb="$work/base.png -depth 8"
rgba="$work/alpha.png -depth 8"

"$magick" $rgb -compress None "$out/tiff_rgb.tif"
# Strips of five rows, the last one shorter.
tiffcp -r 5 -c lzw "$out/tiff_rgb.tif" "$out/tiff_lzw.tif"
"$magick" $rgb -compress Zip "$out/tiff_deflate.tif"
"$magick" $rgb -compress RLE "$out/tiff_packbits.tif"
# tiffcp stores JPEG as subsampled YCbCr, as cameras and scanners do.
tiffcp -c jpeg:90 "$out/tiff_rgb.tif" "$out/tiff_jpeg.tif"
"$magick" $rgba -compress LZW "$out/tiff_rgba.tif"
"$magick" $rgba -compress LZW -define tiff:alpha=associated "$out/tiff_rgba_associated.tif"
# Each channel in a plane of its own; square tiles, the last row and column of them cut.
tiffcp -p separate -r 5 -c zip "$out/tiff_rgba.tif" "$out/tiff_planes.tif"
tiffcp -t -w 16 -l 16 -c zip "$out/tiff_rgb.tif" "$out/tiff_tiled.tif"
"$magick" $rgb -colorspace Gray -compress LZW "$out/tiff_grey.tif"
"$magick" $rgba -colorspace Gray -compress LZW "$out/tiff_grey_alpha.tif"
# A ramp over the 16-bit range, whose low bytes decide many of the nearest 8-bit values.
"$magick" -size 32x24 gradient:black-white -depth 16 -compress Zip "$out/tiff_grey16.tif"
# 0x00FF, 0x01FF and 0x10FF become 1, 2 and 17; dropping the low byte would give 0, 1, 16.
"$magick" -size 4x2 'xc:#00FF01FF10FF' -depth 16 -compress None "$out/tiff_rgb16.tif"
# The palette rounded to 8-bit values: ImageMagick reduces other 16-bit palette entries by
# other rules than the nearest value.
"$magick" $rgb +dither -colors 64 -depth 8 -type Palette -compress LZW "$out/tiff_palette.tif"
"$magick" $rgb -colorspace Gray -threshold 50% -type Bilevel -compress Group4 \
    "$out/tiff_bilevel.tif"
"$magick" $rgb -colorspace CMYK -compress LZW "$out/tiff_cmyk.tif"
printf '%s' '<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF' \
    ' xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#"/></x:xmpmeta>' >"$work/test.xmp"
"$magick" $rgb -profile "$work/display.icc" -profile "$work/test.xmp" -compress Zip \
    "$out/tiff_icc_xmp.tif"
"$magick" $rgb $rgba -compress LZW "$out/tiff_two_pages.tif"
# A preview at half the size chained behind the picture, marked as a reduced copy of it.
"$magick" $rgb \( $rgb -resize 50% \) -compress LZW "$out/tiff_preview.tif"
tiffset -d 1 -s 254 1 "$out/tiff_preview.tif"
# Orientation 6 and a camera's make and model among the directory's own tags, which EXIF holds
# as well.
tiffcp -c zip "$out/tiff_rgb.tif" "$out/tiff_exif.tif"
tiffset -s 274 6 "$out/tiff_exif.tif"
tiffset -s 271 "recolor camera" "$out/tiff_exif.tif"
tiffset -s 272 R1 "$out/tiff_exif.tif"
# A camera's settings in an Exif sub-IFD, as another writer makes it.
rm -f "$out/tiff_camera_exif.tif"
exiftool -q -o "$out/tiff_camera_exif.tif" -ExposureTime=1/125 -FNumber=5.6 -ISO=200 \
    -DateTimeOriginal='2024:05:06 07:08:09' -FocalLength=35 -LensModel='Prime 35' \
    "$out/tiff_exif.tif"

# A palette as Pillow writes it, each 8-bit value v stored as v x 256 in the 16-bit colour map.
python3 - "$work/base.png" "$out/tiff_palette_pillow.tif" <<'PY'
import sys
from PIL import Image
Image.open(sys.argv[1]).convert('RGB').quantize(64).save(sys.argv[2])
PY
# Files no tool here writes, put together byte by byte: 12-bit grey, signed grey, old-style
# JPEG, and LZW-compressed YCbCr that shares each colour between 2 x 2 pixels.
"$magick" $rgb -quality 92 -sampling-factor 2x2 "$work/base.jpg"
"$magick" $rgb RGB:"$work/base.rgb"
python3 - "$work/base.jpg" "$work/base.rgb" "$out" <<'PY'
import struct, sys
jpeg, rgb, out = sys.argv[1:4]
width, height = 32, 24

def write_tiff(path, entries, data):
    """A little-endian TIFF: the header, the one strip, then the directory and its values."""
    codes = {3: 'H', 4: 'I'}
    entries = sorted(entries + [(273, 4, [8]), (279, 4, [len(data)])])
    data += b'\0' * (len(data) % 2)
    directory_at = 8 + len(data)
    values_at = directory_at + 2 + 12 * len(entries) + 4
    directory, values = struct.pack('<H', len(entries)), b''
    for tag, kind, items in entries:
        packed = struct.pack('<%d%s' % (len(items), codes[kind]), *items)
        if len(packed) <= 4:
            directory += struct.pack('<HHI', tag, kind, len(items)) + packed.ljust(4, b'\0')
        else:
            directory += struct.pack('<HHII', tag, kind, len(items), values_at + len(values))
            values += packed
    directory += struct.pack('<I', 0)
    open(path, 'wb').write(b'II*\0' + struct.pack('<I', directory_at) + data + directory + values)

def lzw(data):
    """TIFF's LZW as libtiff writes it: codes of 9 to 12 bits, most significant bit first."""
    out, bits, count = bytearray(), 0, 0
    def put(code):
        nonlocal bits, count
        bits, count = bits << width | code, count + width
        while count >= 8:
            count -= 8
            out.append(bits >> count & 0xFF)
    def grow():
        # The code the table takes next; past the widest code of this width, one bit more.
        nonlocal width, table, free
        free += 1
        if free == 4094:
            put(256)
            width, table, free = 9, {bytes([i]): i for i in range(256)}, 258
        elif free > (1 << width) - 1:
            width += 1
    width, table, free = 9, {bytes([i]): i for i in range(256)}, 258
    put(256)
    current = b''
    for byte in data:
        longer = current + bytes([byte])
        if longer in table:
            current = longer
            continue
        put(table[current])
        table[longer] = free
        grow()
        current = bytes([byte])
    if current:
        put(table[current])
        grow()
    put(257)
    if count:
        out.append(bits << (8 - count) & 0xFF)
    return bytes(out)

def grey(columns, rows, bits, sample_format):
    return [(256, 4, [columns]), (257, 4, [rows]), (258, 3, [bits]), (259, 3, [1]),
            (262, 3, [1]), (277, 3, [1]), (278, 4, [rows]), (339, 3, [sample_format])]

# 12-bit grey, two rows of 11, 25, 2047, 4095 and 0 (nearest 8-bit values 1, 2, 127, 255 and 0;
# the high bits give 0, 1, 127), each row's 60 bits padded to 8 bytes.
row = ''.join(format(v, '012b') for v in (11, 25, 2047, 4095, 0)).ljust(64, '0')
packed = bytes(int(row[i:i + 8], 2) for i in range(0, 64, 8)) * 2
write_tiff(f'{out}/tiff_grey12.tif', grey(5, 2, 12, 1), packed)
# Signed grey, from the most negative value to the most positive, 0 among them.
ramp8 = [-128, -127, -1, 0, 1, 126, 127]
write_tiff(f'{out}/tiff_signed8.tif', grey(7, 1, 8, 2), struct.pack('<7b', *ramp8))
ramp16 = [-32768, -32767, -1, 0, 1, 32766, 32767]
write_tiff(f'{out}/tiff_signed16.tif', grey(7, 1, 16, 2), struct.pack('<7h', *ramp16))

# Old-style JPEG: a whole JFIF stream, 2 x 2 subsampled, as the one strip and as the
# interchange format that old writers point to.
stream = open(jpeg, 'rb').read()
write_tiff(f'{out}/tiff_ojpeg.tif', [
    (256, 4, [width]), (257, 4, [height]), (258, 3, [8, 8, 8]), (259, 3, [6]), (262, 3, [6]),
    (277, 3, [3]), (278, 4, [height]), (513, 4, [8]), (514, 4, [len(stream)]),
    (530, 3, [2, 2])], stream)

# YCbCr by the usual coefficients in the full range (no ReferenceBlackWhite), in blocks of
# 2 x 2 luma samples and their shared Cb and Cr.
pixels = open(rgb, 'rb').read()
def ycc(x, y):
    r, g, b = pixels[3 * (y * width + x):3 * (y * width + x) + 3]
    luma = 0.299 * r + 0.587 * g + 0.114 * b
    return luma, (b - luma) / 1.772 + 128, (r - luma) / 1.402 + 128
def byte(v):
    return max(0, min(255, round(v)))
blocks = bytearray()
for top in range(0, height, 2):
    for left in range(0, width, 2):
        block = [ycc(left + dx, top + dy) for dy in (0, 1) for dx in (0, 1)]
        blocks += bytes(byte(v[0]) for v in block)
        blocks += bytes(byte(sum(v[c] for v in block) / 4) for c in (1, 2))
write_tiff(f'{out}/tiff_ycbcr_lzw.tif', [
    (256, 4, [width]), (257, 4, [height]), (258, 3, [8, 8, 8]), (259, 3, [5]), (262, 3, [6]),
    (277, 3, [3]), (278, 4, [height]), (530, 3, [2, 2])], lzw(bytes(blocks)))
PY

# How ImageMagick decodes each file, as raw 8-bit RGBA rows from the top, or libtiff for a few.
# ImageMagick takes the high byte of 16-bit samples; for those files its 16-bit samples are
# rounded to the nearest 8-bit value here, as recolor does.
mkdir -p "$out/decoded"
for file in "$out"/tiff_*.tif; do
    name=$(basename "$file" .tif)
    case $name in
        tiff_two_pages | tiff_*_claim | tiff_grey12 | tiff_signed*) ;;
        # libtiff's own RGBA reader: it takes the high byte of 16-bit colour-map entries, and
        # converts YCbCr and old-style JPEG.
        tiff_palette_pillow | tiff_ojpeg | tiff_ycbcr_lzw)
            tiff2rgba "$file" "$work/rgba.tif"
            "$magick" "$work/rgba.tif" -depth 8 "RGBA:$out/decoded/$name.rgba"
            ;;
        *16)
            "$magick" "$file[0]" -depth 16 "RGBA:-" | python3 -c '
import struct, sys
wide = sys.stdin.buffer.read()
values = struct.unpack("<%dH" % (len(wide) // 2), wide)
sys.stdout.buffer.write(bytes((v + 128) // 257 for v in values))' >"$out/decoded/$name.rgba"
            ;;
        *) "$magick" "$file[0]" -depth 8 "RGBA:$out/decoded/$name.rgba" ;;
    esac
done

# A few hundred bytes whose directory claims 200,000 x 200,000 RGB pixels in one Deflate strip,
# and 20,000 x 20,000, which the store holds.
python3 - "$out" <<'PY'
import struct, sys, zlib

def claim(side):
    strip = zlib.compress(bytes(range(256)) * 2)
    strip += b'\0' * (len(strip) % 2)
    entries = [
        (256, 4, side),        # width
        (257, 4, side),        # height
        (258, 3, 8),           # bits per sample
        (259, 3, 8),           # Deflate
        (262, 3, 2),           # RGB
        (273, 4, 8),           # the strip right after the header
        (277, 3, 3),           # samples per pixel
        (278, 4, side),        # rows per strip
        (279, 4, len(strip)),
    ]
    ifd = struct.pack('<H', len(entries))
    for tag, kind, value in entries:
        packed = struct.pack('<H', value) + b'\0\0' if kind == 3 else struct.pack('<I', value)
        ifd += struct.pack('<HHI', tag, kind, 1) + packed
    ifd += struct.pack('<I', 0)
    return b'II*\0' + struct.pack('<I', 8 + len(strip)) + strip + ifd

open(sys.argv[1] + '/tiff_huge_claim.tif', 'wb').write(claim(200000))
open(sys.argv[1] + '/tiff_tall_claim.tif', 'wb').write(claim(20000))
PY
