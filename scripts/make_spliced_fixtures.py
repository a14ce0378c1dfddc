#!/usr/bin/env python3
"""Makes the format fixtures that are put together chunk by chunk or box by box, into
tests/data/formats/.

Each is made from the project's own fixtures png_rgb.png, webp_lossless.webp and avif_420.avif
(made by make_format_fixtures.sh), so that no encoder and no outside file is needed. The files
are kept in the repository; run this again only to change them.

    apng_one_frame.png       acTL of one frame, whose fcTL comes before IDAT: the default
                             picture is the animation's only frame
    apng_default_apart.png   acTL of one frame, the default picture (IDAT) outside the
                             animation and its one frame, black, in fdAT after it
    apng_two_frames.png      acTL of two frames, the default picture the first of them and
                             the second black
    animated.webp            two frames of the lossless WebP picture in ANMF chunks (not
                             named webp_*, which make_format_fixtures.sh decodes as stills)
    avif_ipma_twice.avif     avif_420.avif with its item property associations (ipma) given
                             twice, which libavif refuses and libheif reads
"""
import pathlib
import struct
import sys
import zlib

FORMATS = pathlib.Path(__file__).resolve().parent.parent / 'tests' / 'data' / 'formats'


def png_chunks(data):
    """The (type, body) pairs of a PNG file, its signature checked."""
    assert data[:8] == b'\x89PNG\r\n\x1a\n'
    chunks, at = [], 8
    while at < len(data):
        (length,) = struct.unpack('>I', data[at:at + 4])
        chunks.append((data[at + 4:at + 8], data[at + 8:at + 8 + length]))
        at += 12 + length
    return chunks


def png_chunk(kind, body):
    return struct.pack('>I', len(body)) + kind + body + struct.pack('>I', zlib.crc32(kind + body))


def frame_control(sequence, width, height):
    # Whole canvas, at 0,0, 1/10 s, no disposal, drawn over.
    return png_chunk(b'fcTL', struct.pack('>IIIIIHHBB', sequence, width, height, 0, 0, 1, 10, 0, 0))


def apng(frames, default_in_animation, extra_frames):
    """png_rgb.png with an acTL of `frames` frames; extra_frames are the IDAT bodies of the
    frames after the default picture, each written as fcTL and fdAT."""
    chunks = png_chunks((FORMATS / 'png_rgb.png').read_bytes())
    header = chunks[0][1]
    width, height = struct.unpack('>II', header[:8])
    out = bytearray(b'\x89PNG\r\n\x1a\n')
    sequence = 0
    for kind, body in chunks:
        if kind == b'IDAT' and sequence == 0:
            if default_in_animation:
                out += frame_control(sequence, width, height)
                sequence += 1
        if kind == b'IEND':
            for frame in extra_frames:
                out += frame_control(sequence, width, height)
                out += png_chunk(b'fdAT', struct.pack('>I', sequence + 1) + frame)
                sequence += 2
        out += png_chunk(kind, body)
        if kind == b'IHDR':
            out += png_chunk(b'acTL', struct.pack('>II', frames, 0))
    return bytes(out)


def black_frame():
    """The IDAT body of a black picture of png_rgb.png's size and 8-bit RGB."""
    header = png_chunks((FORMATS / 'png_rgb.png').read_bytes())[0][1]
    width, height, depth, colour = struct.unpack('>IIBB', header[:10])
    assert (depth, colour) == (8, 2)
    return zlib.compress((b'\0' + b'\0' * 3 * width) * height, 9)


def riff_chunk(kind, body):
    padded = body + (b'\0' if len(body) % 2 else b'')
    return kind + struct.pack('<I', len(body)) + padded


def animated_webp():
    data = (FORMATS / 'webp_lossless.webp').read_bytes()
    assert data[:4] == b'RIFF' and data[8:16] == b'WEBPVP8L'
    (length,) = struct.unpack('<I', data[16:20])
    bitstream = data[20:20 + length]
    # The VP8L header: a signature byte, then 14 bits of width - 1 and 14 of height - 1.
    (bits,) = struct.unpack('<I', bitstream[1:5])
    width, height = (bits & 0x3FFF) + 1, ((bits >> 14) & 0x3FFF) + 1

    def side(value):
        return struct.pack('<I', value - 1)[:3]

    animation_flag, alpha_flag = 0x02, 0x10
    body = riff_chunk(b'VP8X', bytes([animation_flag | alpha_flag, 0, 0, 0]) + side(width) + side(height))
    body += riff_chunk(b'ANIM', struct.pack('<IH', 0, 0))
    for _ in range(2):
        frame = b'\0' * 6 + side(width) + side(height) + struct.pack('<I', 100)[:3] + b'\0'
        body += riff_chunk(b'ANMF', frame + riff_chunk(b'VP8L', bitstream))
    return b'RIFF' + struct.pack('<I', 4 + len(body)) + b'WEBP' + body


def iso_boxes(data, start, end):
    """The (offset, size, type) of the ISO media boxes in data[start:end]."""
    at = start
    while at < end:
        size, kind = struct.unpack('>I4s', data[at:at + 8])
        assert size >= 8
        yield at, size, kind
        at += size


def avif_with_ipma_twice():
    data = bytearray((FORMATS / 'avif_420.avif').read_bytes())
    top = {kind: (at, size) for at, size, kind in iso_boxes(data, 0, len(data))}
    meta_at, meta_size = top[b'meta']
    meta = {kind: (at, size) for at, size, kind in iso_boxes(data, meta_at + 12, meta_at + meta_size)}
    iprp_at, iprp_size = meta[b'iprp']
    ipma_at, grow = next((at, size) for at, size, kind in iso_boxes(data, iprp_at + 8, iprp_at + iprp_size)
                         if kind == b'ipma')
    # The item locations (iloc) point past meta, so each moves by the bytes put in.
    at = meta[b'iloc'][0] + 8
    version = data[at]
    at += 4
    offset_size, length_size = data[at] >> 4, data[at] & 15
    base_size = data[at + 1] >> 4
    index_size = data[at + 1] & 15 if version in (1, 2) else 0
    at += 2
    (items,) = struct.unpack('>H', data[at:at + 2])
    at += 2

    def moved(at, size):
        if size:
            form = {4: '>I', 8: '>Q'}[size]
            data[at:at + size] = struct.pack(form, struct.unpack(form, data[at:at + size])[0] + grow)

    for _ in range(items):
        # The item (32 bits in version 2), the construction method (versions 1 and 2) and
        # the data reference.
        at += (4 if version == 2 else 2) + (2 if version in (1, 2) else 0) + 2
        moved(at, base_size)
        at += base_size
        (extents,) = struct.unpack('>H', data[at:at + 2])
        at += 2
        for _ in range(extents):
            at += index_size
            if not base_size:
                moved(at, offset_size)
            at += offset_size + length_size
    data[ipma_at + grow:ipma_at + grow] = data[ipma_at:ipma_at + grow]
    for box in (meta_at, iprp_at):
        data[box:box + 4] = struct.pack('>I', struct.unpack('>I', data[box:box + 4])[0] + grow)
    return bytes(data)


def main():
    # The frames after the default picture are black, so that a test tells which one was read.
    files = {
        'apng_one_frame.png': apng(1, True, []),
        'apng_default_apart.png': apng(1, False, [black_frame()]),
        'apng_two_frames.png': apng(2, True, [black_frame()]),
        'animated.webp': animated_webp(),
        'avif_ipma_twice.avif': avif_with_ipma_twice(),
    }
    for name, data in files.items():
        (FORMATS / name).write_bytes(data)
        print(name, len(data), 'bytes', file=sys.stderr)


if __name__ == '__main__':
    main()
