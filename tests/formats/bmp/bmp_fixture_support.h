#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "formats/picture_file.h"
#include "picture/picture.h"

#if defined(__GNUC__) && !defined(__clang__)
// Fixtures name only the fields they change; GCC warns about the others even when the
// initialisers are designated.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#endif

namespace recolor::testing {

// The fields of a BMP file, for building small files in tests. Zero offBits and sizeImage
// are filled in as a writer would; set them to anything else to lie.
struct BmpFixture {
    std::uint16_t type = 0x4D42;
    std::uint32_t fileSize = 0;  // 0: the real length
    std::uint32_t offBits = 0;   // 0: right behind the table and the gap
    std::uint32_t headerSize = 40;
    std::int32_t width = 2;
    std::int32_t height = 2;
    std::uint16_t planes = 1;
    std::uint16_t bitCount = 24;
    std::uint32_t compression = 0;
    std::uint32_t sizeImage = 0;  // 0: computed for uncompressed rows
    std::int32_t xPelsPerMeter = 2835;
    std::int32_t yPelsPerMeter = 2835;
    std::uint32_t clrUsed = 0;
    std::uint32_t clrImportant = 0;
    // Written after a 40-byte header, or inside a longer one at its offset 40.
    std::optional<ChannelMasks> masks;
    std::vector<TableEntry> table;  // 3-byte entries after a 12-byte header
    std::vector<std::uint8_t> gap;  // between the table and the pixels
    std::vector<std::uint8_t> pixels;

    std::vector<std::uint8_t> bytes() const;
};

struct NamedFixture {
    std::string name;
    std::vector<std::uint8_t> bytes;
};

// One small file of every variant the reader knows, for sweeps over cut files and as seeds
// for fuzzing.
std::vector<NamedFixture> variantFixtures();

// Bytes from a pattern, so that neighbouring bytes of a small picture differ.
std::vector<std::uint8_t> patternBytes(std::size_t count, std::uint8_t seed = 1);

// A 24-bit BMP file of 3 x 2 pixels that the eye can check: the top row red, green, blue, the
// bottom row greys of 10, 20 and 30.
std::vector<std::uint8_t> threeByTwoBmp();

// A table of `count` distinct grey-ish entries.
std::vector<TableEntry> rampTable(std::size_t count);

// The BMP Suite in tests/data, as "g/name.bmp" paths below suiteFolder(), sorted.
std::string suiteFolder();
std::vector<std::string> suiteFiles();

// The messages a reader failure may carry.
bool isUsersMessage(const std::string& message);

// A BMP file's bytes read as the window reads them, and a picture written as it writes them.
PictureFile readBytes(std::span<const std::uint8_t> bytes);
Picture readPictureBytes(std::span<const std::uint8_t> bytes);
std::vector<std::uint8_t> writeBytes(const PictureFile& file);
std::vector<std::uint8_t> writeBytes(const Picture& picture);
std::vector<std::uint8_t> readFileBytes(const std::string& path);
// The window's load and save of a BMP file.
PictureFile loadBmpFile(const std::string& path);
void saveBmpFile(const PictureFile& file, const std::string& path);
void saveBmpFile(const Picture& picture, const std::string& path);

std::uint64_t fnv1a64(std::span<const std::uint8_t> bytes);

std::uint32_t fieldU32(std::span<const std::uint8_t> bytes, std::size_t offset);
std::uint16_t fieldU16(std::span<const std::uint8_t> bytes, std::size_t offset);

}  // namespace recolor::testing
