#!/usr/bin/env bash
# Makes the small TIFF files that the format tests read, with ImageMagick, libtiff's tools and
# exiftool, from the pictures make_format_fixtures.sh draws, and how ImageMagick decodes them.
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

# How ImageMagick decodes each file, as raw 8-bit RGBA rows from the top. It takes the high
# byte of 16-bit samples; for those files its 16-bit samples are rounded to the nearest 8-bit
# value here, as recolor does.
mkdir -p "$out/decoded"
for file in "$out"/tiff_*.tif; do
    name=$(basename "$file" .tif)
    case $name in
        tiff_two_pages | tiff_*_claim) ;;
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
