/*
 * Checks the BMP writer, mostly by reading a fixture and writing it back. Unchanged canonical
 * files must come out byte for byte. Header fields the reader does not keep, such as offBits,
 * sizeImage and a longer header size, are recomputed. BmpDetails' file copy and colour counts are
 * used only until a pixel is written; after that the picture is written from its own depth, table
 * and masks. Two tests give writeBmp their own ByteSink to see each write's size and that a sink's
 * exception reaches the caller.
 */
#include "formats/bmp/bmp_writer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

#include "files/memory_stream.h"
#include "formats/bmp/bmp_details.h"
#include "picture/errors.h"
#include "tests/formats/bmp/bmp_fixture_support.h"

namespace recolor {
namespace {

using testing::BmpFixture;
using ::testing::ElementsAreArray;
using testing::fieldU16;
using testing::fieldU32;
using testing::patternBytes;
using testing::rampTable;
using testing::readBytes;
using testing::readFileBytes;
using testing::readPictureBytes;
using testing::writeBytes;

// Red 255 and green 128 in the two low bytes, packed like the reader's colours.
constexpr ColourValue kOrange = 255 | 128 << 8;

// Mirrors the reader, which reads an empty file as the empty picture.
TEST(BmpWriter, EmptyPictureWritesNothing) { EXPECT_TRUE(writeBytes(Picture()).empty()); }

// The fixtures leave fileSize, offBits and sizeImage to be filled in as a writer would, so each
// file is canonical. They cover both header kinds, top-down rows, 16 and 32 bits, a masks file,
// tables at 1, 4 and 8 bits including a short one with clrImportant, and a table on a 24-bit file.
TEST(BmpWriter, CanonicalFilesRoundTripByteForByte) {
    const std::vector<BmpFixture> files = {
        {.xPelsPerMeter = 11811, .yPelsPerMeter = 1, .clrImportant = 4, .pixels = patternBytes(16)},
        {.height = -2, .pixels = patternBytes(16)},
        {.width = 3, .bitCount = 32, .pixels = patternBytes(24)},
        {.bitCount = 16, .pixels = patternBytes(8)},
        {.bitCount = 16,
         .compression = 3,
         .masks = ChannelMasks{0xF800, 0x07E0, 0x001F},
         .pixels = patternBytes(8)},
        {.width = 9, .bitCount = 1, .clrUsed = 2, .table = rampTable(2), .pixels = patternBytes(8)},
        {.bitCount = 4, .clrUsed = 16, .table = rampTable(16), .pixels = patternBytes(8)},
        {.bitCount = 8,
         .clrUsed = 200,
         .clrImportant = 3,
         .table = rampTable(200),
         .pixels = patternBytes(8)},
        {.bitCount = 24, .clrUsed = 3, .table = rampTable(3), .pixels = patternBytes(16)},
        {.headerSize = 12, .bitCount = 8, .table = rampTable(256), .pixels = patternBytes(8)},
        {.headerSize = 12, .bitCount = 24, .pixels = patternBytes(16)},
    };
    for (std::size_t i = 0; i < files.size(); ++i) {
        const auto bytes = files[i].bytes();
        EXPECT_THAT(writeBytes(readBytes(bytes)), ElementsAreArray(bytes)) << "file " << i;
    }
}

// Every length field lies and a 124-byte header is read, yet the written file has a 40-byte
// header: 14 + 40 + 16 = 70 bytes, with offBits 54 and biSizeImage 16. clrImportant 5 is carried
// over. The reader took the pixels from right after the header, so the gap's byte 9 is now the
// first pixel byte.
TEST(BmpWriter, HeaderFieldsTakeTheirOwnValuesNotTheFilesOnes) {
    const auto pixels = patternBytes(16);
    const auto written = writeBytes(readBytes(BmpFixture{.fileSize = 7,
                                                         .offBits = 3,
                                                         .headerSize = 124,
                                                         .sizeImage = 999,
                                                         .clrImportant = 5,
                                                         .gap = {9, 9, 9, 9},
                                                         .pixels = pixels}
                                                  .bytes()));
    ASSERT_EQ(written.size(), 54u + 16u);
    EXPECT_EQ(fieldU32(written, 2), 70u);   // bfSize
    EXPECT_EQ(fieldU32(written, 6), 0u);    // both reserved fields
    EXPECT_EQ(fieldU32(written, 10), 54u);  // bfOffBits
    EXPECT_EQ(fieldU32(written, 14), 40u);  // biSize
    EXPECT_EQ(fieldU32(written, 34), 16u);  // biSizeImage
    EXPECT_EQ(fieldU32(written, 50), 5u);   // biClrImportant
    EXPECT_EQ(written[54], 9) << "the gap's bytes were taken as pixels";
}

// offBits is 14 plus the header, table and any mask block: 14 + 40 + 256 * 4 = 1078, 14 + 40 + 12
// = 66, 14 + 12 + 256 * 3 = 794 and 14 + 40 + 5 * 4 = 74. biClrUsed at 46 is the table length, 256
// where the fixture said 0. A core header has no such field, so it is not checked.
TEST(BmpWriter, OffBitsFollowTheTableAndMasks) {
    struct Case {
        const char* name;
        BmpFixture file;
        std::uint32_t offBits;
        std::uint32_t colourCount;
    };
    const std::vector<Case> cases = {
        {"Pal8WithoutColourCount", {.bitCount = 8, .table = rampTable(256)}, 1078, 256},
        {"Rgb16Masks",
         {.bitCount = 16, .compression = 3, .masks = ChannelMasks{0xF800, 0x07E0, 0x001F}},
         66,
         0},
        {"Core8", {.headerSize = 12, .bitCount = 8, .table = rampTable(256)}, 794, 256},
        {"Rgb24WithTable", {.clrUsed = 5, .table = rampTable(5)}, 74, 5},
    };
    for (const Case& c : cases) {
        const auto written = writeBytes(readBytes(c.file.bytes()));
        EXPECT_EQ(fieldU32(written, 10), c.offBits) << c.name;
        if (c.file.headerSize == 40) {
            EXPECT_EQ(fieldU32(written, 46), c.colourCount) << c.name;
        }
    }
    // The masks file keeps compression 3 at offset 30 and writes its red and blue masks at 54 and
    // 62, right after the 40-byte header.
    const auto masked = writeBytes(readBytes(cases[1].file.bytes()));
    EXPECT_EQ(fieldU32(masked, 30), 3u);
    EXPECT_EQ(fieldU32(masked, 54), 0xF800u);
    EXPECT_EQ(fieldU32(masked, 62), 0x001Fu);
}

// A 10-entry table whose details say 4 used and 3 important, with a 4-byte file copy and the
// picture's current revision. Before any write the copy alone is the file; without a copy the
// stored counts are written. After setPixel, the copy writes the full 10 and 0 important, while
// the resolution at 38 and the unedited file's counts stay.
TEST(BmpWriter, ColoursUsedLimitsTheTableUntilAPixelIsWritten) {
    PictureFile file{Picture::create(2, 2, {8, {}}, RowOrder::BottomUp, rampTable(10))};
    BmpDetails details;
    details.coloursUsed = 4;
    details.coloursImportant = 3;
    details.xPelsPerMeter = 2835;
    details.fileCopy = std::make_shared<const std::vector<std::uint8_t>>(4, 1);
    details.revision = file.picture.revision();
    file.bmp = std::make_shared<const BmpDetails>(details);
    EXPECT_EQ(writeBytes(file), *details.fileCopy) << "a file copy stands for unwritten pixels";
    details.fileCopy.reset();
    file.bmp = std::make_shared<const BmpDetails>(details);
    EXPECT_EQ(fieldU32(writeBytes(file), 46), 4u);
    EXPECT_EQ(fieldU32(writeBytes(file), 50), 3u);
    PictureFile copy = file;
    copy.picture.setPixel(0, 0, kOrange);
    EXPECT_EQ(fieldU32(writeBytes(copy), 46), 10u);
    EXPECT_EQ(fieldU32(writeBytes(copy), 50), 0u);
    EXPECT_EQ(fieldU32(writeBytes(copy), 38), 2835u) << "the resolution stays";
    EXPECT_EQ(fieldU32(writeBytes(file), 46), 4u) << "the unwritten one keeps its counts";
}

// A zero red mask replaces all three given masks, green and blue too, and the result is written as
// a block from offset 54.
TEST(BmpWriter, ZeroRedMaskTakesTheDefaultMasks) {
    for (const int bits : {16, 32}) {
        const Picture picture = Picture::create(1, 1, {bits, ChannelMasks{0, 0xF0, 0x0F}});
        const auto written = writeBytes(picture);
        EXPECT_EQ(fieldU32(written, 54), bits == 16 ? 0xF800u : 0xFF0000u);
        EXPECT_EQ(fieldU32(written, 58), bits == 16 ? 0x07E0u : 0xFF00u);
        EXPECT_EQ(fieldU32(written, 62), bits == 16 ? 0x001Fu : 0xFFu);
    }
}

// After an edit a core-header file keeps its 12-byte header and 3-byte entries: offBits 14 + 12 +
// 16 * 3 = 74, and 16-bit width and bit count at 18 and 24. Two rows of three 4-bit pixels take 2
// bytes each, padded to 4, so 8 pixel bytes.
TEST(BmpWriter, CoreHeaderPictureKeepsItsHeaderAfterAWrite) {
    PictureFile file = readBytes(
        BmpFixture{.headerSize = 12, .width = 3, .bitCount = 4, .table = rampTable(16)}.bytes());
    file.picture.setPixel(0, 0, kOrange);
    const auto written = writeBytes(file);
    EXPECT_EQ(fieldU32(written, 10), 26u + 48u);
    EXPECT_EQ(fieldU32(written, 14), 12u);
    EXPECT_EQ(fieldU16(written, 18), 3u);
    EXPECT_EQ(fieldU16(written, 24), 4u);
    EXPECT_EQ(written.size(), 26u + 48u + 8u);
}

// After an edit, a 4-bit table file and a 16-bit masks file keep their format and table when
// written and read again, and the edited pixel reads back as the picture reports it.
TEST(BmpWriter, ConvertedPicturesKeepDepthTableAndMasks) {
    const ChannelMasks masks{0xF800, 0x07E0, 0x001F};
    for (const BmpFixture& file : {
             BmpFixture{.bitCount = 4, .table = rampTable(16), .pixels = patternBytes(8)},
             BmpFixture{
                 .bitCount = 16, .compression = 3, .masks = masks, .pixels = patternBytes(8)},
         }) {
        Picture picture = readPictureBytes(file.bytes());
        picture.setPixel(1, 1, kOrange);
        const Picture again = readPictureBytes(writeBytes(picture));
        EXPECT_EQ(again.format(), picture.format());
        EXPECT_EQ(again.colourTable(), picture.colourTable());
        EXPECT_EQ(again.pixel(1, 1), picture.pixel(1, 1));
    }
}

// Codes 3, 1, end of line, 1, 0, end of picture make the bottom row three index-1 pixels and reach
// only x 0 of the top row. Unedited, the file copy is written back. Once a pixel is set the file
// is uncompressed 32-bit with no table, 54 + 3 * 2 * 4 bytes, keeping the resolution. The
// untouched original still writes its own bytes.
TEST(BmpWriter, RunLengthFileRoundTripsUntilConvertedAndAgainAfterRevert) {
    const auto file = BmpFixture{
        .width = 3,
        .height = 2,
        .bitCount = 8,
        .compression = 1,
        .xPelsPerMeter = 100,
        .clrUsed = 2,
        .table = rampTable(2),
        .pixels = {3, 1, 0, 0, 1, 0, 0,
                   1}}.bytes();
    const PictureFile original = readBytes(file);
    EXPECT_THAT(writeBytes(original), ElementsAreArray(file));

    PictureFile converted = original;
    converted.picture.setPixel(2, 0, kOrange);
    const auto written = writeBytes(converted);
    ASSERT_EQ(written.size(), 54u + 3 * 2 * 4);
    EXPECT_EQ(fieldU16(written, 28), 32u);  // biBitCount
    EXPECT_EQ(fieldU32(written, 30), 0u);   // biCompression
    EXPECT_EQ(fieldU32(written, 46), 0u);   // no table
    EXPECT_EQ(fieldU32(written, 38), 100u) << "resolution kept";
    const Picture reread = readPictureBytes(written);
    EXPECT_EQ(reread.pixel(2, 0), kOrange);
    EXPECT_EQ(reread.pixel(0, 1), original.picture.pixel(0, 1));
    EXPECT_EQ(reread.pixel(1, 0), 0) << "not reached by the codes: black";

    const PictureFile reverted = original;
    EXPECT_THAT(writeBytes(reverted), ElementsAreArray(file));
}

// The sample file must come back unchanged; comparing with == keeps a failure to one line instead
// of printing every byte.
TEST(BmpWriter, SamplePhotographWritesBackItsOwnBytes) {
    const auto file = readFileBytes(RECOLOR_SAMPLE_PATH);
    ASSERT_EQ(file.size(), 2654262u);
    const auto written = writeBytes(readBytes(file));
    EXPECT_EQ(written.size(), 2654262u);
    EXPECT_TRUE(written == file);
}

// Records only write sizes: 1078 is the file header, info header and 1024-byte table in one write,
// then 1200 pixel bytes in another.
TEST(BmpWriter, WritesHeadersAndPixelsInOnePieceEach) {
    class RecordingSink : public ByteSink {
      public:
        void write(std::span<const std::uint8_t> bytes) override { sizes.push_back(bytes.size()); }
        std::vector<std::size_t> sizes;
    } sink;
    writeBmp(readBytes(BmpFixture{.width = 40,
                                  .height = 30,
                                  .bitCount = 8,
                                  .table = rampTable(256),
                                  .pixels = patternBytes(40 * 30)}
                           .bytes()),
             sink);
    EXPECT_THAT(sink.sizes, ::testing::ElementsAre(1078, 1200));
}

// writeBmp does not catch the sink's PictureFileError, so it reaches the caller.
TEST(BmpWriter, SinkFailurePassesThrough) {
    class FullDisk : public ByteSink {
      public:
        void write(std::span<const std::uint8_t>) override {
            throw PictureFileError(kWriteErrorMessage);
        }
    } sink;
    EXPECT_THROW(writeBmp({Picture::create(1, 1, {24, {}})}, sink), PictureFileError);
}

}  // namespace
}  // namespace recolor
