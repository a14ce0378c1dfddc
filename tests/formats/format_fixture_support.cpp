/*
 * Loads named test pictures from the source tree's format data folder, decodes them with every
 * format enabled, and flattens a decoded picture into plain byte vectors, colours or alpha, that
 * tests compare directly.
 */
#include "tests/formats/format_fixture_support.h"

#include <fstream>
#include <iterator>

#include "files/memory_stream.h"
#include "formats/any_picture.h"

namespace recolor::testing {

std::vector<std::uint8_t> fixtureBytes(const std::string& name) {
    // If the file cannot be opened, the stream reads nothing and the vector comes back empty.
    std::ifstream file(RECOLOR_SOURCE_DIR "/tests/data/formats/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

PictureFile fixture(const std::string& name) {
    const auto bytes = fixtureBytes(name);
    MemoryByteSource source(bytes);
    return readPicture(source, FormatSet::all());
}

std::vector<std::uint8_t> colourBytesOf(const Picture& picture) {
    std::vector<std::uint8_t> bytes;
    for (std::int32_t y = 0; y < picture.height(); ++y) {
        for (std::int32_t x = 0; x < picture.width(); ++x) {
            const ColourValue colour = picture.pixel(x, y);
            // Low byte first, so a ColourValue of 0x00332211 gives 11, 22, 33.
            bytes.push_back(static_cast<std::uint8_t>(colour));
            bytes.push_back(static_cast<std::uint8_t>(colour >> 8));
            bytes.push_back(static_cast<std::uint8_t>(colour >> 16));
        }
    }
    return bytes;
}

std::vector<std::uint8_t> alphaOf(const Picture& picture) {
    std::vector<std::uint8_t> alpha;
    for (std::int32_t y = 0; y < picture.height(); ++y) {
        const std::uint8_t* row = picture.displayRow(y);
        // Display rows hold four bytes a pixel, so pixel 2's alpha is byte 11.
        for (std::int32_t x = 0; x < picture.width(); ++x) alpha.push_back(row[4 * x + 3]);
    }
    return alpha;
}

}  // namespace recolor::testing
