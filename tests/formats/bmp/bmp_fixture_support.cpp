/*
 * Builds BMP files byte by byte for the format tests and provides helpers that run them through
 * the reader and the writer. BmpFixture::bytes lays out the 14-byte file header, an info header of
 * the chosen size, the colour table, an optional gap and the pixel bytes, computing sizes and
 * offsets unless a field holds a non-zero value. variantFixtures applies it to one fixture per
 * header form and pixel encoding. readBytes and writeBytes work through in-memory sources and
 * sinks, loadBmpFile and saveBmpFile through real files, and fnv1a64 and the field readers let
 * tests compare and inspect the results.
 */
#include "tests/formats/bmp/bmp_fixture_support.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <utility>

#include "files/memory_stream.h"
#include "formats/any_picture.h"
#include "formats/bmp/bmp_reader.h"
#include "formats/bmp/bmp_writer.h"
#include "formats/format_errors.h"

namespace recolor::testing {
namespace {

// Little-endian, low byte first. The casts keep only the low 8 bits, so any part of the value
// above 0xFFFF is dropped.
void put16(std::vector<std::uint8_t>& out, std::uint32_t value) {
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

// The low half goes first, so 0x12345678 comes out as the bytes 78 56 34 12.
void put32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}

}  // namespace

std::vector<std::uint8_t> BmpFixture::bytes() const {
    // A 12-byte header is the core form: its width and height are 16-bit, and it has no fields
    // after the bit count.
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
        // The negation is done in 64 bits so that even the most negative height gives a positive
        // row count; a negative height marks a top-down picture.
        const std::uint64_t rows = height < 0 ? -std::int64_t{height} : height;
        // Each row is padded up to a multiple of four bytes. For width 5 at 24 bits, (120 + 31) /
        // 32 * 4 = 16 bytes per row, and three rows give 48.
        const std::uint64_t computed =
            (static_cast<std::uint64_t>(width) * bitCount + 31) / 32 * 4 * rows;
        // Only uncompressed and bitfield pixels have a size computable from the dimensions; for
        // run-length data, the real byte count is written instead. A non-zero sizeImage always
        // wins, so a test can write any value it likes.
        put32(header, sizeImage != 0
                          ? sizeImage
                          : static_cast<std::uint32_t>(
                                compression == 0 || compression == 3 ? computed : pixels.size()));
        put32(header, static_cast<std::uint32_t>(xPelsPerMeter));
        put32(header, static_cast<std::uint32_t>(yPelsPerMeter));
        put32(header, clrUsed);
        put32(header, clrImportant);
        // Headers longer than 40 bytes carry the masks inside themselves, straight after the 40
        // common bytes.
        if (headerSize > 40 && masks) {
            put32(header, masks->red);
            put32(header, masks->green);
            put32(header, masks->blue);
        }
        // Together these two calls make the header exactly headerSize bytes: zeros fill out a
        // larger declared size, and a declared size under 40 cuts off the fields that do not fit.
        header.resize(std::max<std::size_t>(header.size(), headerSize), 0);
        header.resize(headerSize);
        // A 40-byte header keeps its masks outside itself, between the header and the colour
        // table, so they are appended only after the cut.
        if (headerSize == 40 && masks) {
            put32(header, masks->red);
            put32(header, masks->green);
            put32(header, masks->blue);
        }
    }
    // Each entry goes out blue first; the core form uses three bytes per entry, the other forms
    // four, with the reserved byte last.
    for (const TableEntry& entry : table) {
        header.push_back(entry.blue);
        header.push_back(entry.green);
        header.push_back(entry.red);
        if (!core) {
            header.push_back(entry.reserved);
        }
    }
    // The gap lies between the table and the pixels, and the computed offset counts it, so a
    // reader must follow the offset rather than expect the pixels right after the table.
    header.insert(header.end(), gap.begin(), gap.end());

    std::vector<std::uint8_t> file;
    // The 14 bytes are the file header: the 2-byte type, then the file size, a reserved 32-bit
    // field and the pixel offset.
    const auto offset = static_cast<std::uint32_t>(14 + header.size());
    const auto length = static_cast<std::uint32_t>(offset + pixels.size());
    put16(file, type);
    // A zero fileSize or offBits means the computed value is written; a non-zero one is written
    // exactly as given.
    put32(file, fileSize != 0 ? fileSize : length);
    put32(file, 0);
    put32(file, offBits != 0 ? offBits : offset);
    file.insert(file.end(), header.begin(), header.end());
    file.insert(file.end(), pixels.begin(), pixels.end());
    return file;
}

std::vector<NamedFixture> variantFixtures() {
    const ChannelMasks masks565{0xF800, 0x07E0, 0x001F};
    const std::vector<std::uint8_t> runLength8 = {3, 1, 0, 0, 0, 3, 2, 3, 4, 0, 0,
                                                  2, 1, 1, 1, 4, 0, 0, 2, 2, 0, 1};
    const std::vector<std::uint8_t> runLength4 = {5, 0x12, 0, 0, 0, 3, 0x34, 0x10,
                                                  0, 2,    1, 0, 1, 3, 0,    1};
    // Fields that are not named keep the defaults of BmpFixture.
    const std::vector<std::pair<std::string, BmpFixture>> fixtures = {
        {"rgb24", {.width = 5, .height = 3, .pixels = patternBytes(48)}},
        {"rgb24-topdown", {.width = 5, .height = -3, .pixels = patternBytes(48)}},
        {"rgb24-gap", {.gap = {1, 2, 3, 4, 5, 6}, .pixels = patternBytes(16)}},
        {"rgb24-table", {.clrUsed = 3, .table = rampTable(3), .pixels = patternBytes(16)}},
        {"rgb32", {.width = 3, .bitCount = 32, .pixels = patternBytes(24)}},
        {"rgb16", {.width = 3, .bitCount = 16, .pixels = patternBytes(16)}},
        {"rgb16-565",
         {.width = 3,
          .bitCount = 16,
          .compression = 3,
          .masks = masks565,
          .pixels = patternBytes(16)}},
        {"rgb16-565-v4",
         {.headerSize = 108,
          .width = 3,
          .bitCount = 16,
          .compression = 3,
          .masks = masks565,
          .pixels = patternBytes(16)}},
        {"rgb32-v5",
         {.headerSize = 124,
          .bitCount = 32,
          .compression = 3,
          .masks = ChannelMasks{0x3FF00000, 0xFFC00, 0x3FF},
          .pixels = patternBytes(16)}},
        {"pal1", {.width = 9, .bitCount = 1, .table = rampTable(2), .pixels = patternBytes(8)}},
        {"pal4", {.width = 5, .bitCount = 4, .table = rampTable(16), .pixels = patternBytes(8)}},
        {"pal8-used",
         {.width = 3,
          .bitCount = 8,
          .clrUsed = 20,
          .table = rampTable(20),
          .pixels = patternBytes(8)}},
        {"pal8-core",
         {.headerSize = 12, .bitCount = 8, .table = rampTable(256), .pixels = patternBytes(8)}},
        {"rgb24-core", {.headerSize = 12, .pixels = patternBytes(16)}},
        {"rle8",
         {.width = 4,
          .height = 3,
          .bitCount = 8,
          .compression = 1,
          .clrUsed = 5,
          .table = rampTable(5),
          .pixels = runLength8}},
        {"rle4",
         {.width = 5,
          .height = 3,
          .bitCount = 4,
          .compression = 2,
          .clrUsed = 5,
          .table = rampTable(5),
          .pixels = runLength4}},
    };
    std::vector<NamedFixture> named;
    named.reserve(std::size(fixtures));
    for (const auto& [name, fixture] : fixtures) {
        // bytes() runs once for each fixture here, so callers receive finished byte vectors.
        named.push_back({name, fixture.bytes()});
    }
    return named;
}

std::vector<std::uint8_t> patternBytes(std::size_t count, std::uint8_t seed) {
    std::vector<std::uint8_t> bytes(count);
    for (std::size_t i = 0; i < count; ++i) {
        // With seed s, byte i is (s + 7i) mod 256: for example, i = 37 gives s + 259, which wraps
        // to s + 3. Because 7 and 256 share no factor, any 256 bytes in a row are all different.
        bytes[i] = static_cast<std::uint8_t>(seed + i * 7);
    }
    return bytes;
}

std::vector<std::uint8_t> threeByTwoBmp() {
    BmpFixture bmp;
    bmp.width = 3;
    bmp.height = 2;
    // Each row holds three pixels of three bytes, padded with three zero bytes to twelve, a
    // multiple of four.
    bmp.pixels = {10, 10, 10,  20, 20,  20, 30,  30, 30, 0, 0, 0,   // bottom row + padding
                  0,  0,  255, 0,  255, 0,  255, 0,  0,  0, 0, 0};  // top row + padding
    return bmp.bytes();
}

std::vector<TableEntry> rampTable(std::size_t count) {
    std::vector<TableEntry> table(count);
    for (std::size_t i = 0; i < count; ++i) {
        // i is cut to 8 bits, and level * 3 wraps once level passes 85: level 100 gives 300,
        // stored as 44.
        const auto level = static_cast<std::uint8_t>(i);
        table[i] = {level, static_cast<std::uint8_t>(255 - level),
                    static_cast<std::uint8_t>(level * 3), 0};
    }
    return table;
}

std::string suiteFolder() { return RECOLOR_TEST_DATA_DIR "/bmpsuite"; }

std::vector<std::string> suiteFiles() {
    namespace fs = std::filesystem;
    std::vector<std::string> names;
    // The three tiers are read in this order, and a missing tier folder is skipped, so without the
    // suite data the list is empty.
    for (const char* tier : {"g", "q", "b"}) {
        const fs::path folder = fs::path(suiteFolder()) / tier;
        if (!fs::is_directory(folder)) {
            continue;
        }
        for (const auto& entry : fs::directory_iterator(folder)) {
            if (entry.path().extension() == ".bmp") {
                // Names are kept relative to the suite folder, as "tier/name" with a forward
                // slash.
                names.push_back(std::string(tier) + "/" + entry.path().filename().string());
            }
        }
    }
    // directory_iterator gives no fixed order; sorting makes the list the same on every run.
    std::sort(names.begin(), names.end());
    return names;
}

bool isUsersMessage(const std::string& message) {
    return message == kReadErrorMessage || message == kInvalidBitmapMessage ||
           message == kOutOfMemoryMessage;
}

PictureFile readBytes(std::span<const std::uint8_t> bytes) {
    // The source reads from the caller's span without copying it, and it lives until readBmp
    // returns.
    MemoryByteSource source(bytes);
    return readBmp(source);
}

Picture readPictureBytes(std::span<const std::uint8_t> bytes) { return readBytes(bytes).picture; }

std::vector<std::uint8_t> writeBytes(const Picture& picture) {
    // A bare picture is wrapped in a PictureFile whose other members are left at their defaults.
    return writeBytes(PictureFile{picture});
}

std::vector<std::uint8_t> writeBytes(const PictureFile& file) {
    MemoryByteSink sink;
    writeBmp(file, sink);
    return sink.take();
}

// The list of accepted formats holds only BMP.
PictureFile loadBmpFile(const std::string& path) { return loadPicture(path, {PictureFormat::Bmp}); }

void saveBmpFile(const Picture& picture, const std::string& path) {
    saveBmpFile(PictureFile{picture}, path);
}

void saveBmpFile(const PictureFile& file, const std::string& path) {
    savePicture(file, {PictureFormat::Bmp}, path);
}

std::vector<std::uint8_t> readFileBytes(const std::string& path) {
    // Throws when the file cannot be opened; binary mode returns the bytes exactly as stored.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot open " + path);
    }
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::uint64_t fnv1a64(std::span<const std::uint8_t> bytes) {
    // FNV-1a: starting from the 64-bit offset basis, each byte is XORed into the hash and the
    // result is multiplied by the 64-bit FNV prime, with the arithmetic wrapping modulo 2^64.
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (const std::uint8_t byte : bytes) {
        hash = (hash ^ byte) * 0x100000001b3ull;
    }
    return hash;
}

std::uint32_t fieldU32(std::span<const std::uint8_t> bytes, std::size_t offset) {
    // Assembled little-endian from two 16-bit reads, so the second read's bounds check also covers
    // the upper two bytes.
    return static_cast<std::uint32_t>(fieldU16(bytes, offset)) |
           static_cast<std::uint32_t>(fieldU16(bytes, offset + 2)) << 16;
}

std::uint16_t fieldU16(std::span<const std::uint8_t> bytes, std::size_t offset) {
    // The check comes before any indexing, so a field that would run past the end throws instead
    // of reading beyond the span.
    if (offset + 2 > bytes.size()) {
        throw std::out_of_range("field beyond the bytes");
    }
    // For example, the bytes 0x34 then 0x12 give 0x1234.
    return static_cast<std::uint16_t>(bytes[offset] | bytes[offset + 1] << 8);
}

}  // namespace recolor::testing
