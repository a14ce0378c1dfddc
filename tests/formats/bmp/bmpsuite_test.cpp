// The BMP Suite in three tiers: good files read and round-trip, questionable and bad files
// read or fail with one of the user's messages. Every file's outcome and the checksum of what
// the writer makes of it are kept in bmpsuite_expected.txt, so that any change of behaviour
// shows as a one-line difference. RECOLOR_UPDATE_EXPECTED=1 rewrites that table.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "formats/bmp/bmp_details.h"
#include "picture/errors.h"
#include "tests/formats/bmp/bmp_fixture_support.h"

namespace recolor {
namespace {

namespace fs = std::filesystem;
using testing::fnv1a64;
using testing::isUsersMessage;
using testing::readBytes;
using testing::readFileBytes;
using testing::readPictureBytes;
using testing::suiteFiles;
using testing::writeBytes;

const fs::path kSuite = testing::suiteFolder();
const fs::path kExpected =
    fs::path(RECOLOR_SOURCE_DIR) / "tests" / "formats" / "bmp" / "bmpsuite_expected.txt";

// Turns each CR and LF into a two-character escape so that an error message stays on one line of
// the table; for example "bad\r\n" becomes "bad\\r\\n". Every other character is copied as it is.
std::string escaped(const std::string& text) {
    std::string out;
    for (const char c : text) {
        out += c == '\r' ? "\\r" : c == '\n' ? "\\n" : std::string(1, c);
    }
    return out;
}

// Writing a picture and reading the result back gives the same picture.
void expectRoundTrip(const std::string& name, const std::vector<std::uint8_t>& file,
                     const PictureFile& read) {
    const Picture& picture = read.picture;
    const auto written = writeBytes(read);
    // When the details mark the picture as a file copy, the writer must give back the input bytes
    // exactly.
    if (bmpDetailsOf(read).fileCopy) {
        EXPECT_TRUE(written == file) << name << ": compressed file written back unchanged";
    }
    const Picture again = readPictureBytes(written);
    EXPECT_EQ(again.width(), picture.width()) << name;
    EXPECT_EQ(again.height(), picture.height()) << name;
    EXPECT_EQ(again.rowOrder(), picture.rowOrder()) << name;
    // A file copy is checked only for size and row order; its pixel store is not compared.
    if (bmpDetailsOf(read).fileCopy) {
        return;
    }
    EXPECT_EQ(again.format().bitsPerPixel, picture.bitsPerPixel()) << name;
    EXPECT_TRUE(std::ranges::equal(again.pixelBytes(), picture.pixelBytes())) << name;
    // Samples every 7th row and 5th column, so a 127 x 64 picture checks 26 x 10 = 260 pixels. The
    // ASSERT ends this function at the first mismatch.
    for (std::int32_t y = 0; y < picture.height(); y += 7) {
        for (std::int32_t x = 0; x < picture.width(); x += 5) {
            ASSERT_EQ(again.pixel(x, y), picture.pixel(x, y)) << name << " at " << x << "," << y;
        }
    }
}

// Builds the table line for one file. A file that reads gives name, "ok", width x height, bits
// (with "m" if it has masks) and the checksum, each separated by a tab. A file that fails gives
// the name and the escaped message.
std::string outcomeLine(const std::string& name) {
    const auto file = readFileBytes((kSuite / name).string());
    std::ostringstream line;
    line << name << '\t';
    try {
        const PictureFile read = readBytes(file);
        const Picture& picture = read.picture;
        // Sixteen hex digits plus the terminating null.
        char checksum[17];
        std::snprintf(checksum, sizeof checksum, "%016llx",
                      static_cast<unsigned long long>(fnv1a64(writeBytes(read))));
        line << "ok\t" << picture.width() << 'x' << picture.height() << '\t'
             << picture.bitsPerPixel() << (picture.format().masks ? "m" : "") << '\t' << checksum;
        expectRoundTrip(name, file, read);
    } catch (const PictureFileError& error) {
        EXPECT_TRUE(isUsersMessage(error.what())) << name << ": " << error.what();
        // A name starting with 'g' must read, so any failure on it is reported with its message.
        EXPECT_NE(name[0], 'g') << name << " is a good file: " << error.what();
        line << escaped(error.what());
    }
    return line.str();
}

std::map<std::string, std::string> expectedLines() {
    std::map<std::string, std::string> lines;
    std::ifstream in(kExpected);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line[0] != '#') {
            // Each line is keyed by its text up to the first tab, and a later duplicate replaces
            // an earlier one. A missing table gives an empty map.
            lines[line.substr(0, line.find('\t'))] = line;
        }
    }
    return lines;
}

TEST(BmpSuite, EveryFileHasItsExpectedOutcome) {
    ASSERT_TRUE(fs::is_directory(kSuite)) << "no BMP Suite in " << kSuite;
    std::vector<std::string> actual;
    for (const std::string& name : suiteFiles()) {
        actual.push_back(outcomeLine(name));
    }
    ASSERT_FALSE(actual.empty());

    const char* update = std::getenv("RECOLOR_UPDATE_EXPECTED");
    // Only the exact value "1" rewrites the table. The test is then skipped rather than compared
    // against what it just wrote.
    if (update != nullptr && std::string(update) == "1") {
        std::ofstream out(kExpected, std::ios::trunc);
        out << "# file\toutcome\twidth x height\tbits (m: masks)\tFNV-1a 64 of the written file\n";
        for (const std::string& line : actual) {
            out << line << '\n';
        }
        GTEST_SKIP() << "rewrote " << kExpected;
    }

    auto expected = expectedLines();
    for (const std::string& line : actual) {
        const std::string name = line.substr(0, line.find('\t'));
        // A file absent from the table makes operator[] insert an empty line, so it fails here.
        // The erase leaves only table entries that have no file.
        EXPECT_EQ(line, expected[name]);
        expected.erase(name);
    }
    for (const auto& [name, line] : expected) {
        ADD_FAILURE() << "expected a suite file that is not there: " << line;
    }
}

}  // namespace
}  // namespace recolor
