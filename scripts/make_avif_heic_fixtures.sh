#!/usr/bin/env bash
# Makes the small AVIF and HEIC files that the format tests read, with avifenc and heif-enc,
# into tests/data/formats/, and what libavif's and libheif's own tools decode them to. Called
# from make_format_fixtures.sh, which made the display profile passed as $1.
set -euo pipefail

magick=${MAGICK_CONVERT:-/usr/bin/convert}
profile=$1
out=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/tests/data/formats
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
quiet() { "$@" >/dev/null 2>&1; }

# The four-corner blend of the other fixtures, at 8 and 16 bits a channel, and with opacity
# from clear on the left to opaque on the right.
"$magick" -size 32x24 xc: -sparse-color Bilinear '0,0 red 31,0 yellow 0,23 blue 31,23 white' \
    -depth 16 "PNG48:$work/base16.png"
"$magick" "$work/base16.png" -depth 8 "PNG24:$work/base.png"
"$magick" "$work/base.png" -alpha set -channel A -fx 'i/(w-1)' +channel -depth 8 \
    "PNG32:$work/alpha.png"
"$magick" "$work/base.png" -negate "PNG24:$work/negative.png"
# Channels whose 8-bit value rounds differently than it truncates: 10-bit 3, 7 and 515 are 1, 2
# and 128 (dropping two bits: 0, 1, 128); 12-bit 11, 25 and 2047 are 1, 2 and 127 (dropping
# four: 0, 1, 127). The 16-bit values are the nearest to those, which lossless coding keeps.
"$magick" -size 4x2 'xc:#00C001C080DF' -depth 16 "PNG48:$work/deep10.png"
"$magick" -size 4x2 'xc:#00B001907FF7' -depth 16 "PNG48:$work/deep12.png"

# EXIF with one entry, orientation 6 (turned a quarter clockwise), and a small XMP packet.
printf 'II*\x00\x08\x00\x00\x00\x01\x00\x12\x01\x03\x00\x01\x00\x00\x00\x06\x00\x00\x00\x00\x00\x00\x00' \
    >"$work/exif.tiff"
printf '<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#"><rdf:Description xmlns:dc="http://purl.org/dc/elements/1.1/"><dc:title>recolor</dc:title></rdf:Description></rdf:RDF></x:xmpmeta>' \
    >"$work/packet.xmp"

# avifenc writes at speed 6 by default; the fixed speed and quantizers keep the files the same
# from run to run.
avif() { quiet avifenc --jobs 1 -s 8 "$@"; }
avif --min 10 --max 10 -y 420 "$work/base.png" "$out/avif_420.avif"
avif --min 10 --max 10 -y 444 -d 10 "$work/base16.png" "$out/avif_10bit.avif"
avif --min 10 --max 10 -y 422 -d 12 "$work/base16.png" "$out/avif_12bit.avif"
avif --min 10 --max 10 "$work/alpha.png" "$out/avif_alpha.avif"
avif -l "$work/base.png" "$out/avif_lossless.avif"
avif -l -d 10 "$work/deep10.png" "$out/avif_round10.avif"
avif -l -d 12 "$work/deep12.png" "$out/avif_round12.avif"
avif --min 10 --max 10 --icc "$profile" --exif "$work/exif.tiff" --xmp "$work/packet.xmp" \
    "$work/base.png" "$out/avif_metadata.avif"
# The file's own rotation and mirroring, which libavif leaves to its caller: a quarter turn
# anticlockwise, then top and bottom exchanged; three quarters, then left and right.
avif -l --irot 1 --imir 0 "$work/base.png" "$out/avif_irot1_imir0.avif"
avif -l --irot 3 --imir 1 "$work/base.png" "$out/avif_irot3_imir1.avif"
# Grey (4:0:0) in the limited range, a ramp over every 8-bit level: its luma is 16 to 235.
"$magick" -size 2x256 gradient:white-black -rotate 90 -depth 8 "PNG24:$work/ramp.png"
avif --min 0 --max 0 -y 400 -r limited "$work/ramp.png" "$out/avif_grey8_limited.avif"
# The EXIF item as phones write it: the TIFF header 6 bytes in, after "Exif\0\0".
{ printf 'Exif\0\0'; cat "$work/exif.tiff"; } >"$work/exif_mark.bin"
avif --min 10 --max 10 --exif "$work/exif_mark.bin" "$work/base.png" "$out/avif_exif_mark.avif"
# A clean aperture of 21 x 11 pixels whose centre lies half a pixel right of and below the
# picture's, 6 pixels in from the left and 7 from the top; and one of 20.5 x 10.5 at the centre,
# which avifenc refuses to write: spliced into a copy.
avif -l -y 444 --clap 21,1,11,1,1,2,1,2 "$work/base.png" "$out/avif_clap.avif"
python3 - "$out/avif_clap.avif" "$out/avif_clap_fraction.avif" <<'PY'
import struct, sys
data = bytearray(open(sys.argv[1], 'rb').read())
at = data.find(b'clap')
data[at + 4:at + 36] = struct.pack('>8I', 41, 2, 21, 2, 0, 1, 0, 1)
open(sys.argv[2], 'wb').write(data)
PY
# An image sequence, whose header holds the time of writing: it changes from run to run.
avif --min 30 --max 30 "$work/base.png" "$work/negative.png" "$out/avif_animated.avif"

heic() { quiet heif-enc "$@"; }
heic -q 90 "$work/base.png" -o "$out/heic_8bit.heic"
heic -q 90 "$work/alpha.png" -o "$out/heic_alpha.heic"
heic -q 90 -b 10 "$work/base16.png" -o "$out/heic_10bit.heic"
heic -q 80 "$work/base.png" "$work/negative.png" -o "$out/heic_collection.heic"

# How libavif's and libheif's own tools decode each file, as raw 8-bit RGBA rows from the top.
# An 8-bit file goes through the same conversion as ours and must match exactly; 10 and 12 bits
# they widen to a 16-bit PNG, which ImageMagick rounds to 8 bits: rounded twice, within 1.
# So is 8-bit grey: avifdec writes its luma to an 8-bit PNG as it is, the limited range not
# expanded (as heif-convert does), while its 16-bit output takes the same conversion as colour.
# heif-convert cuts a picture to its clean aperture, which avifdec leaves whole.
# avifdec leaves the file's own rotation and mirroring undone; ImageMagick does them, the
# rotation first, as libheif's heif-convert does: the EXIF orientation 6 that avifenc turned
# into a quarter turn clockwise, and the two files made with them.
mkdir -p "$out/decoded"
for file in "$out"/avif_*.avif "$out"/heic_*.heic; do
    name=$(basename "$file")
    turn=()
    case $name in
    avif_metadata* | avif_exif_mark*) turn=(-rotate 90) ;;
    avif_irot1_imir0*) turn=(-rotate -90 -flip) ;;
    avif_irot3_imir1*) turn=(-rotate 90 -flop) ;;
    esac
    case $name in
    avif_animated* | heic_collection*) continue ;;
    avif_10bit* | avif_12bit* | avif_round* | avif_grey8*)
        quiet avifdec -d 16 "$file" "$work/decoded.png"
        ;;
    avif_clap*) quiet heif-convert "$file" "$work/decoded.png" ;;
    avif_*) quiet avifdec -d 8 "$file" "$work/decoded.png" ;;
    heic_*) quiet heif-convert "$file" "$work/decoded.png" ;;
    esac
    "$magick" "$work/decoded.png" "${turn[@]}" -depth 8 "RGBA:$out/decoded/${name%.*}.rgba"
done

# The same metadata in a HEIC file: heif-enc copies the profile, EXIF and XMP of a JPEG input,
# whose APP1 segments are spliced in here. It keeps the EXIF orientation without turning the
# picture.
"$magick" "$work/base.png" -profile "$profile" -quality 95 "$work/icc.jpg"
python3 - "$work/icc.jpg" "$work/exif.tiff" "$work/packet.xmp" "$work/metadata.jpg" <<'PY'
import struct, sys
jpeg, exif, xmp, out = sys.argv[1:5]
data = open(jpeg, 'rb').read()
def app1(body):
    return b'\xff\xe1' + struct.pack('>H', len(body) + 2) + body
segments = app1(b'Exif\0\0' + open(exif, 'rb').read()) + \
    app1(b'http://ns.adobe.com/xap/1.0/\0' + open(xmp, 'rb').read())
open(out, 'wb').write(data[:2] + segments + data[2:])
PY
heic -q 90 "$work/metadata.jpg" -o "$out/heic_metadata.heic"

# Files whose every size box claims 200000 x 200000 pixels, beyond what AV1 and HEVC code.
python3 - "$out" <<'PY'
import struct, sys
out = sys.argv[1]
for source, target in (('avif_420.avif', 'huge_claim.avif'), ('heic_8bit.heic', 'huge_claim.heic')):
    data = bytearray(open(f'{out}/{source}', 'rb').read())
    at = data.find(b'ispe')
    while at >= 0:
        data[at + 8:at + 16] = struct.pack('>II', 200000, 200000)
        at = data.find(b'ispe', at + 4)
    open(f'{out}/{target}', 'wb').write(data)
PY
