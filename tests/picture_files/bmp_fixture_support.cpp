/*
 * Test helpers for BMP fixtures. BmpFixture::bytes lays out a file header, an info header,
 * optional masks, a colour table, a gap and the pixels from its fields, and derives the size and
 * offset fields unless a test sets them to force a mismatch. Other helpers make predictable pixel
 * bytes and palettes, run readBmp and writeBmp on memory buffers, and read little-endian fields
 * back out of a file for checks.
 */
#include "bmp_fixture_support.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

#include "picture_files/bmp_reader.h"
#include "picture_files/bmp_writer.h"
#include "picture_files/memory_stream.h"

namespace recolor::testing {
namespace {

// Little-endian, low byte first; bits above the lowest 16 are dropped.
void put16(std::vector<std::uint8_t>& out, std::uint32_t value) {
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}

}  // namespace

std::vector<std::uint8_t> BmpFixture::bytes() const {
    // A 12-byte header is the core form, with 16-bit width and height and no compression, size,
    // resolution or colour-count fields.
    const bool core = headerSize == 12;
    std::vector<std::uint8_t> header;
    put32(header, headerSize);
    if (core) {
        put16(header, static_cast<std::uint32_t>(width));
        put16(header, static_cast<std::uint32_t>(height));
        put16(header, planes);
        put16(header, bitCount);
    } else {
        put32(header, static_cast<std::uint32_t>(width));
        put32(header, static_cast<std::uint32_t>(height));
        put16(header, planes);
        put16(header, bitCount);
        put32(header, compression);
        // rows is the absolute height, since a negative height marks top-down rows. For 3 pixels
        // at 24 bits, a row is (72 + 31) / 32 * 4 = 12 bytes, so a height of -2 gives 24.
        const std::uint64_t rows = height < 0 ? -std::int64_t{height} : height;
        const std::uint64_t computed =
            (static_cast<std::uint64_t>(width) * bitCount + 31) / 32 * 4 * rows;
        // A non-zero sizeImage is written as given. Otherwise compression 0 or 3 gets the padded
        // row size times rows, and any other compression gets the pixel byte count.
        put32(header, sizeImage != 0
                          ? sizeImage
                          : static_cast<std::uint32_t>(
                                compression == 0 || compression == 3 ? computed : pixels.size()));
        put32(header, static_cast<std::uint32_t>(xPelsPerMeter));
        put32(header, static_cast<std::uint32_t>(yPelsPerMeter));
        put32(header, clrUsed);
        put32(header, clrImportant);
        if (headerSize > 40 && masks) {
            put32(header, masks->red);
            put32(header, masks->green);
            put32(header, masks->blue);
        }
        // Pads with zeros up to headerSize and then cuts back to it, so a header shorter than the
        // fields already written loses its tail.
        header.resize(std::max<std::size_t>(header.size(), headerSize), 0);
        header.resize(headerSize);
        // With a 40-byte header the masks follow it as 12 separate bytes, while larger headers
        // carry them inside.
        if (headerSize == 40 && masks) {
            put32(header, masks->red);
            put32(header, masks->green);
            put32(header, masks->blue);
        }
    }
    for (const TableEntry& entry : table) {
        header.push_back(entry.blue);
        header.push_back(entry.green);
        header.push_back(entry.red);
        // Core tables use three bytes per entry, and other headers add a fourth.
        if (!core) {
            header.push_back(entry.reserved);
        }
    }
    // The gap sits between the table and the pixels and is counted into the pixel offset.
    header.insert(header.end(), gap.begin(), gap.end());

    std::vector<std::uint8_t> file;
    // The file header takes 14 bytes: the type, the file size, four reserved zero bytes and the
    // pixel offset.
    const auto offset = static_cast<std::uint32_t>(14 + header.size());
    const auto length = static_cast<std::uint32_t>(offset + pixels.size());
    put16(file, type);
    // Zero in fileSize or offBits means the computed value is used, so a test sets them only to
    // write a wrong one.
    put32(file, fileSize != 0 ? fileSize : length);
    put32(file, 0);
    put32(file, offBits != 0 ? offBits : offset);
    file.insert(file.end(), header.begin(), header.end());
    file.insert(file.end(), pixels.begin(), pixels.end());
    return file;
}

std::vector<std::uint8_t> patternBytes(std::size_t count, std::uint8_t seed) {
    std::vector<std::uint8_t> bytes(count);
    for (std::size_t i = 0; i < count; ++i) {
        // Wraps modulo 256. Because 7 is odd, 256 consecutive bytes take every value once; seed
        // 250 gives 250, 1, 8.
        bytes[i] = static_cast<std::uint8_t>(seed + i * 7);
    }
    return bytes;
}

std::vector<TableEntry> rampTable(std::size_t count) {
    std::vector<TableEntry> table(count);
    for (std::size_t i = 0; i < count; ++i) {
        const auto level = static_cast<std::uint8_t>(i);
        // Entry i holds i, 255 - i, and 3i wrapped to a byte, then 0; past 256 entries the levels
        // repeat.
        table[i] = {level, static_cast<std::uint8_t>(255 - level),
                    static_cast<std::uint8_t>(level * 3), 0};
    }
    return table;
}

Picture readBytes(std::span<const std::uint8_t> bytes) {
    // Runs the reader on a memory buffer, with no file involved.
    MemoryByteSource source(bytes);
    return readBmp(source);
}

std::vector<std::uint8_t> writeBytes(const Picture& picture) {
    MemoryByteSink sink;
    writeBmp(picture, sink);
    return sink.take();
}

std::vector<std::uint8_t> readFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot open " + path);
    }
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// 64-bit FNV-1a: each byte is xored in and the result multiplied by the FNV prime; an empty span
// returns the starting basis.
std::uint64_t fnv1a64(std::span<const std::uint8_t> bytes) {
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (const std::uint8_t byte : bytes) {
        hash = (hash ^ byte) * 0x100000001b3ull;
    }
    return hash;
}

std::uint32_t fieldU32(std::span<const std::uint8_t> bytes, std::size_t offset) {
    // Joins two little-endian halves. The check in fieldU16 covers both, so out_of_range is thrown
    // if any of the four bytes is missing.
    return static_cast<std::uint32_t>(fieldU16(bytes, offset)) |
           static_cast<std::uint32_t>(fieldU16(bytes, offset + 2)) << 16;
}

std::uint16_t fieldU16(std::span<const std::uint8_t> bytes, std::size_t offset) {
    if (offset + 2 > bytes.size()) {
        throw std::out_of_range("field beyond the bytes");
    }
    return static_cast<std::uint16_t>(bytes[offset] | bytes[offset + 1] << 8);
}

}  // namespace recolor::testing
