/*
 * Checks the BMP reader against small files built by BmpFixture. It covers which damaged or
 * unsupported files fail, and with which of three user messages. It also covers how header fields,
 * colour tables, masks and row order become a Picture and its BMP details, and how run-length
 * codes decode. Most tests go through readBytes or readPictureBytes. The read-count tests call
 * readBmp on a RecordingSource so that the size of every request is seen. Colours compare as
 * ColourValue numbers packed by rgb, and y 0 is always the top row whatever the stored order.
 */
#include "formats/bmp/bmp_reader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/memory_stream.h"
#include "formats/bmp/bmp_details.h"
#include "formats/format_errors.h"
#include "tests/formats/bmp/bmp_fixture_support.h"

namespace recolor {
namespace {

using testing::BmpFixture;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using testing::patternBytes;
using testing::rampTable;
using testing::readBytes;
using testing::readPictureBytes;

// Returns the message of the PictureFileError that reading throws, or "loaded" when the bytes read
// without one, so a case that wrongly succeeds still gives a readable mismatch; other exception
// types escape.
std::string loadFailure(const std::vector<std::uint8_t>& bytes) {
    try {
        readBytes(bytes);
    } catch (const PictureFileError& error) {
        return error.what();
    }
    return "loaded";
}

// Packs red into the low byte, green into the next and blue into the third, so rgb(255, 0, 0) is
// 0xFF and rgb(0, 0, 255) is 0xFF0000.
constexpr ColourValue rgb(int red, int green, int blue) { return red | green << 8 | blue << 16; }

// No bytes at all is not an error, unlike the one-byte and thirteen-byte files in failureCases.
TEST(BmpReader, EmptyFileIsTheEmptyPicture) {
    const Picture picture = readPictureBytes({});
    EXPECT_TRUE(picture.empty());
    EXPECT_EQ(picture.width(), 0);
    EXPECT_EQ(picture.height(), 0);
}

// Overwrites the four bytes at offset with value, lowest byte first as BMP fields are stored; at()
// throws std::out_of_range if the field runs past the end. For example offset 14 is biSize, so
// value 20 replaces the 40.
std::vector<std::uint8_t> withHeaderField(std::vector<std::uint8_t> bytes, std::size_t offset,
                                          std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        bytes.at(offset + i) = static_cast<std::uint8_t>(value >> (8 * i));
    }
    return bytes;
}

// Keeps the first n bytes to make a cut file; n must not exceed the size, since the iterator
// arithmetic is unchecked.
std::vector<std::uint8_t> firstBytes(const std::vector<std::uint8_t>& bytes, std::size_t n) {
    return {bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n)};
}

// name labels the case in the failure output; message is the exact text expected from what().
struct FailureCase {
    const char* name;
    std::vector<std::uint8_t> bytes;
    std::string message;
};

// Pairs each file with the one message the reader must fail with. readError means fewer than the
// 14 file-header bytes, or a cut table or mask block. invalid covers a file header with nothing
// after it, a header cut short, and fields the reader refuses. outOfMemory means picture sizes far
// beyond what the few bytes hold.
std::vector<FailureCase> failureCases() {
    // 2 x 2 at 24 bits: each 6-byte row pads to 8, so 16 pixel bytes.
    const auto plain = BmpFixture{.pixels = patternBytes(16)}.bytes();
    // 256 entries of 4 bytes put the table at bytes 54 to 1078, so a cut at 54 + 1000 lands inside
    // it.
    const auto pal8 =
        BmpFixture{.bitCount = 8, .table = rampTable(256), .pixels = patternBytes(8)}.bytes();
    // The 12-byte mask block follows the 54 header bytes, so a cut at 54 + 8 leaves two of the
    // three masks.
    const auto masked = BmpFixture{.bitCount = 16,
                                   .compression = 3,
                                   .masks = ChannelMasks{0xF800, 0x07E0, 0x001F},
                                   .pixels = patternBytes(8)}
                            .bytes();
    const std::string readError = kReadErrorMessage;
    const std::string invalid = kInvalidBitmapMessage;
    const std::string outOfMemory = kOutOfMemoryMessage;
    return {
        {"OneByte", firstBytes(plain, 1), readError},
        {"ThirteenBytes", firstBytes(plain, 13), readError},
        {"NothingAfterTheFileHeader", firstBytes(plain, 14), invalid},
        {"EndsInsideTheHeader", firstBytes(plain, 30), invalid},
        {"NotBM", BmpFixture{.type = 0x4D43, .pixels = patternBytes(16)}.bytes(), invalid},
        {"PngSignature",
         {0x89, 'P', 'N', 'G', 13, 10, 26, 10, 0, 0, 0, 13, 'I', 'H', 'D', 'R'},
         invalid},
        {"TwoPlanes", BmpFixture{.planes = 2, .pixels = patternBytes(16)}.bytes(), invalid},
        {"HeaderSizeBetweenCoreAndInfo", withHeaderField(plain, 14, 20), invalid},
        {"HeaderSizeBeyondTheFile", withHeaderField(plain, 14, 0xFFFFFFF0), invalid},
        {"ColourTableCutShort", firstBytes(pal8, 54 + 1000), readError},
        {"MaskBlockCutShort", firstBytes(masked, 54 + 8), readError},
        {"MoreThan256Colours",
         BmpFixture{.bitCount = 8, .clrUsed = 257, .table = rampTable(257)}.bytes(), invalid},
        {"ColourCountFarBeyondTheFile", BmpFixture{.bitCount = 8, .clrUsed = 0x40000000}.bytes(),
         invalid},
        {"TwoBitsPerPixel", BmpFixture{.bitCount = 2, .table = rampTable(4)}.bytes(), invalid},
        {"ZeroWidth", BmpFixture{.width = 0}.bytes(), invalid},
        {"ZeroHeight", BmpFixture{.height = 0}.bytes(), invalid},
        {"NegativeWidth", BmpFixture{.width = -2}.bytes(), invalid},
        {"MasksOnTwentyFourBits",
         BmpFixture{.compression = 3, .masks = ChannelMasks{0xFF0000, 0xFF00, 0xFF}}.bytes(),
         invalid},
        {"Jpeg", BmpFixture{.compression = 4, .pixels = {0xFF, 0xD8, 0xFF}}.bytes(), invalid},
        {"Png", BmpFixture{.compression = 5, .pixels = {0x89, 'P', 'N', 'G'}}.bytes(), invalid},
        {"RunLength8WithFourBits",
         BmpFixture{.bitCount = 4, .compression = 1, .table = rampTable(16), .pixels = {0, 1}}
             .bytes(),
         invalid},
        {"RunLengthTopDown",
         BmpFixture{.height = -2,
                    .bitCount = 8,
                    .compression = 1,
                    .table = rampTable(256),
                    .pixels = {0, 1}}
             .bytes(),
         invalid},
        // A few bytes must not make us ask for gigabytes.
        {"HugeUncompressed", BmpFixture{.width = 0x7FFFFFFF, .height = 0x7FFFFFFF}.bytes(),
         outOfMemory},
        {"HugeTopDown", BmpFixture{.width = 65536, .height = -65536, .bitCount = 32}.bytes(),
         outOfMemory},
        {"HugeRunLength",
         BmpFixture{.width = 30000,
                    .height = 30000,
                    .bitCount = 8,
                    .compression = 1,
                    .clrUsed = 1,
                    .table = rampTable(1),
                    .pixels = {0, 1}}
             .bytes(),
         outOfMemory},
    };
}

// The case name goes into the output, since all cases share one test.
TEST(BmpReader, FailsWithTheUsersMessage) {
    for (const FailureCase& c : failureCases()) {
        EXPECT_EQ(loadFailure(c.bytes), c.message) << c.name;
    }
}

// Unusual values, including a negative resolution, show each header field reaching BmpDetails
// unchanged; an uncompressed file keeps no file copy.
TEST(BmpReader, ReadsTwentyFourBitsWithEverythingTheHeaderSays) {
    const auto pixels = patternBytes(2 * 8);
    const PictureFile file = readBytes(BmpFixture{.xPelsPerMeter = 11811,
                                                  .yPelsPerMeter = -3,
                                                  .clrUsed = 0,
                                                  .clrImportant = 9,
                                                  .pixels = pixels}
                                           .bytes());
    const Picture& picture = file.picture;
    EXPECT_EQ(picture.width(), 2);
    EXPECT_EQ(picture.height(), 2);
    EXPECT_EQ(picture.bitsPerPixel(), 24);
    EXPECT_EQ(picture.rowOrder(), RowOrder::BottomUp);
    EXPECT_THAT(picture.pixelBytes(), ElementsAreArray(pixels));
    EXPECT_EQ(bmpDetailsOf(file).xPelsPerMeter, 11811);
    EXPECT_EQ(bmpDetailsOf(file).yPelsPerMeter, -3);
    EXPECT_EQ(bmpDetailsOf(file).coloursImportant, 9u);
    EXPECT_EQ(bmpDetailsOf(file).headerKind, HeaderKind::Info);
    EXPECT_EQ(bmpDetailsOf(file).fileCopy, nullptr);
    // The first stored row is the bottom one.
    EXPECT_EQ(picture.pixel(0, 1), rgb(pixels[2], pixels[1], pixels[0]));
}

// A negative height means top-down: the reported height is 2, and the first stored row becomes y 0
// instead of y 1.
TEST(BmpReader, TopDownRowsReadTheRightWayUp) {
    const auto pixels = patternBytes(2 * 8);
    const Picture picture = readPictureBytes(BmpFixture{.height = -2, .pixels = pixels}.bytes());
    EXPECT_EQ(picture.height(), 2);
    EXPECT_EQ(picture.rowOrder(), RowOrder::TopDown);
    EXPECT_EQ(picture.pixel(0, 0), rgb(pixels[2], pixels[1], pixels[0]));
}

// The fixture's offBits points past the two gap bytes, but the reader starts the pixels where the
// table ends. So 0xAA and 0xBB become the first pixel bytes, followed by the pattern.
TEST(BmpReader, PixelDataStartsBehindTheTableWhateverOffBitsSays) {
    const auto pixels = patternBytes(16);
    const Picture picture =
        readPictureBytes(BmpFixture{.gap = {0xAA, 0xBB}, .pixels = pixels}.bytes());
    EXPECT_THAT(picture.pixelBytes().first(4), ElementsAre(0xAA, 0xBB, pixels[0], pixels[1]));
}

// Only 5 of the 16 pixel bytes are in the file; reading stops without an error and the other 11
// stay zero.
TEST(BmpReader, ShortFileLeavesTheRowsItDoesNotReachZero) {
    const Picture picture = readPictureBytes(BmpFixture{.pixels = {1, 2, 3, 4, 5}}.bytes());
    EXPECT_THAT(picture.pixelBytes(), ElementsAre(1, 2, 3, 4, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0));
}

// biSizeImage 4 is less than the 16 bytes that two padded 24-bit rows need, so 16 are read. The
// last 4 of the 20 pattern bytes stay unread, which the resize to 16 reflects.
TEST(BmpReader, ReadsNoMoreThanTheImageSizeOrTheStore) {
    // A smaller biSizeImage is recomputed for uncompressed rows; extra bytes are not read.
    auto pixels = patternBytes(20);
    const Picture picture = readPictureBytes(BmpFixture{.sizeImage = 4, .pixels = pixels}.bytes());
    pixels.resize(16);
    EXPECT_THAT(picture.pixelBytes(), ElementsAreArray(pixels));
}

// With clrUsed 0, 8 bits per pixel means 256 colours. The first stored row is y 1, so index 255 at
// x 1 shows rampTable's entry 255, which the expected value restates.
TEST(BmpReader, ColourCountDefaultsByDepth) {
    const auto pal8 = readBytes(
        BmpFixture{.bitCount = 8, .table = rampTable(256), .pixels = {0, 255, 0, 0, 7, 1, 0, 0}}
            .bytes());
    EXPECT_EQ(bmpDetailsOf(pal8).coloursUsed, 256u);
    EXPECT_EQ(pal8.picture.colourTable().size(), 256u);
    EXPECT_EQ(pal8.picture.pixel(1, 1), rgb(255 * 3 % 256, 0, 255));

    // At four bits, byte 0x2F holds index 2 for x 0 in its high nibble and index 15 for x 1 in its
    // low one; with clrUsed 3 only entries 0 to 2 exist.
    const auto pal4 = readBytes(BmpFixture{
        .bitCount = 4,
        .clrUsed = 3,
        .table = rampTable(3),
        .pixels = {0x2F, 0, 0, 0}}.bytes());
    EXPECT_EQ(bmpDetailsOf(pal4).coloursUsed, 3u);
    EXPECT_EQ(pal4.picture.pixel(0, 1), rgb(6, 253, 2));
    EXPECT_EQ(pal4.picture.pixel(1, 1), 0) << "index 15 lies beyond the three entries";

    // A 24-bit file may carry a table too; the reader keeps both entries even though no pixel
    // indexes them.
    const auto rgb24 = readBytes(BmpFixture{.clrUsed = 2, .table = rampTable(2)}.bytes());
    EXPECT_EQ(rgb24.picture.colourTable(), rampTable(2));
    EXPECT_EQ(bmpDetailsOf(rgb24).coloursUsed, 2u);
}

// A core header is 12 bytes with 3-byte table entries. At 1 bit per pixel the high bit is x 0:
// bottom-row byte 0x40 gives indices 0 then 1, and top-row byte 0x80 gives 1 then 0. Entry 0 reads
// as pure green here.
TEST(BmpReader, CoreHeaderTableEntriesAreThreeBytes) {
    const auto table = rampTable(2);
    const PictureFile file = readBytes(BmpFixture{
        .headerSize = 12, .bitCount = 1, .table = table, .pixels = {0x40, 0, 0, 0, 0x80, 0, 0, 0}}
                                           .bytes());
    const Picture& picture = file.picture;
    EXPECT_EQ(bmpDetailsOf(file).headerKind, HeaderKind::Core);
    EXPECT_EQ(bmpDetailsOf(file).coloursUsed, 2u);
    EXPECT_EQ(picture.colourTable(), table);
    EXPECT_EQ(picture.pixel(0, 0), rgb(3, 254, 1));
    EXPECT_EQ(picture.pixel(1, 1), rgb(3, 254, 1));
    EXPECT_EQ(picture.pixel(0, 1), 0 | 255 << 8);
}

// The same 5-5-5 masks go in a 12-byte block after a 40-byte header, or inside a 52, 108 or
// 124-byte header. Pixel bytes 0x1F, 0x7C make 0x7C1F little-endian: all red and blue bits, no
// green, hence rgb(255, 0, 255) on the bottom row.
TEST(BmpReader, MasksComeFromTheBlockOrFromTheLongerHeader) {
    const ChannelMasks masks{0x7C00, 0x03E0, 0x001F};
    for (const std::uint32_t headerSize : {40u, 52u, 108u, 124u}) {
        const Picture picture = readPictureBytes(BmpFixture{
            .headerSize = headerSize,
            .bitCount = 16,
            .compression = 3,
            .masks = masks,
            .pixels = {0x1F, 0x7C, 0, 0, 0, 0, 0, 0}}.bytes());
        EXPECT_EQ(picture.format().masks, masks) << headerSize;
        EXPECT_EQ(picture.pixel(0, 1), rgb(255, 0, 255)) << headerSize;
    }
    // Without the masks compression a longer header's masks do not apply.
    const Picture plain = readPictureBytes(
        BmpFixture{.headerSize = 108, .bitCount = 16, .masks = ChannelMasks{1, 2, 3}}.bytes());
    EXPECT_EQ(plain.format().masks, std::nullopt);
}

// Counts the reads, so that a reader taking bytes one at a time shows.
class RecordingSource : public ByteSource {
  public:
    // Passes every call on to a MemoryByteSource over the same bytes.
    explicit RecordingSource(std::span<const std::uint8_t> bytes) : inner_(bytes) {}
    std::uint64_t remaining() const override { return inner_.remaining(); }
    // Records the size asked for, not the count returned, so a short read still shows the full
    // request.
    std::size_t read(std::span<std::uint8_t> target) override {
        sizes.push_back(target.size());
        return inner_.read(target);
    }
    // One entry per read call, in call order.
    std::vector<std::size_t> sizes;

  private:
    MemoryByteSource inner_;
};

// Each header is refused for a different reason: two planes, run-length 8 with 4 bits, zero width
// with a colour count, and an unknown depth with an unknown compression. The expected reads are
// the 14-byte file header, the 4-byte header size and the remaining 36 bytes of the 40-byte
// header, with no table or pixel read after them.
TEST(BmpReader, AnIllegalHeaderIsRefusedBeforeAnythingIsSizedOrRead) {
    // A compressed file used to be read whole, and a bad table read, before the header was
    // judged; now nothing after the header is read.
    const BmpFixture cases[] = {
        {.planes = 2,
         .bitCount = 8,
         .compression = 1,
         .table = rampTable(256),
         .pixels = patternBytes(4096)},
        {.bitCount = 4, .compression = 1, .table = rampTable(16), .pixels = patternBytes(4096)},
        {.width = 0, .bitCount = 8, .clrUsed = 200},
        {.bitCount = 7, .compression = 0xFFFFFFFF, .sizeImage = 0xFFFFFFFF},
    };
    for (const BmpFixture& fixture : cases) {
        const auto bytes = fixture.bytes();
        RecordingSource source(bytes);
        EXPECT_THAT([&] { readBmp(source); }, ::testing::ThrowsMessage<PictureFileError>(
                                                  ::testing::StrEq(kInvalidBitmapMessage)));
        EXPECT_THAT(source.sizes, ElementsAre(14, 4, 36));
    }
}

// Rows of 40 one-byte pixels are already a multiple of 4, so the pixels are 1200 bytes. After the
// three header reads, the 1024-byte table and then all pixels each take one read.
TEST(BmpReader, ReadsEachPartInOnePiece) {
    const auto bytes = BmpFixture{.width = 40,
                                  .height = 30,
                                  .bitCount = 8,
                                  .table = rampTable(256),
                                  .pixels = patternBytes(40 * 30)}
                           .bytes();
    RecordingSource source(bytes);
    const Picture picture = readBmp(source).picture;
    EXPECT_THAT(source.sizes, ElementsAre(14, 4, 36, 1024, 1200));
    EXPECT_THAT(picture.pixelBytes(), ElementsAreArray(patternBytes(40 * 30)));
}

// ---- run-length rows ----

const std::vector<TableEntry> kRunLengthPalette = {
    {0, 0, 0, 0}, {0, 0, 255, 0}, {0, 255, 0, 0}, {255, 0, 0, 0}, {10, 20, 30, 0}};

// Reads a run-length file over kRunLengthPalette: 8 bits selects compression 1, any other depth
// compression 2. clrUsed 5 limits the table to its five entries. By the expectations below,
// indices 1 to 4 decode as R, G, B and C.
PictureFile readRunLength(int bits, std::int32_t width, std::int32_t height,
                          std::vector<std::uint8_t> codes) {
    return readBytes(BmpFixture{.width = width,
                                .height = height,
                                .bitCount = static_cast<std::uint16_t>(bits),
                                .compression = bits == 8 ? 1u : 2u,
                                .clrUsed = 5,
                                .table = kRunLengthPalette,
                                .pixels = std::move(codes)}
                         .bytes());
}

// Collects pixels row by row from y 0, the top, so the nested vectors read like the picture on
// screen.
std::vector<std::vector<ColourValue>> displayed(const Picture& picture) {
    std::vector<std::vector<ColourValue>> rows(static_cast<std::size_t>(picture.height()));
    for (std::int32_t y = 0; y < picture.height(); ++y) {
        for (std::int32_t x = 0; x < picture.width(); ++x) {
            rows[y].push_back(picture.pixel(x, y));
        }
    }
    return rows;
}

// The palette's colours as the reader reports them; K is entry 0 and also what unreached pixels
// show.
constexpr ColourValue R = rgb(255, 0, 0);
constexpr ColourValue G = rgb(0, 255, 0);
constexpr ColourValue B = rgb(0, 0, 255);
constexpr ColourValue C = rgb(30, 20, 10);
constexpr ColourValue K = 0;

// A 4 x 3 picture, decoded bottom row first. The absolute run of 3 is padded with a 0 to an even
// length, leaving x at 3. The delta of 0 right and 1 up keeps x at 3 on the top row, where the
// single R lands. A decoded file becomes 32-bit without masks, and the codes after end of picture
// are ignored.
TEST(RunLength, EightBitRunsLineEndsDeltasAndTheEnd) {
    const PictureFile file = readRunLength(8, 4, 3,
                                           {
                                               3, 1,              // R R R on the bottom row
                                               0, 0,              // end of line
                                               0, 3, 2, 3, 4, 0,  // absolute G B C, padded
                                               0, 2, 0, 1,        // delta: up one row
                                               1, 1,              // R at x 3 of the top row
                                               0, 1,              // end of picture
                                               9, 2,              // never read
                                           });
    const Picture& picture = file.picture;
    EXPECT_EQ(picture.bitsPerPixel(), 32);
    EXPECT_EQ(picture.format().masks, std::nullopt);
    EXPECT_TRUE(bmpDetailsOf(file).decodedFromCompressed);
    EXPECT_EQ(displayed(picture), (std::vector<std::vector<ColourValue>>{
                                      {K, K, K, R},
                                      {G, B, C, K},
                                      {R, R, R, K},
                                  }));
    // Byte 3 is the fourth byte of the first 32-bit pixel in pixelBytes.
    EXPECT_EQ(picture.pixelBytes()[3], 0) << "fourth byte 0";
}

// A four-bit run repeats its two nibbles in turn, high first, so 5 pixels of 0x12 give 1 2 1 2 1.
// The absolute run of 3 takes 3 and 4 from 0x34 and 1 from the high nibble of 0x10, padding to an
// even byte count.
TEST(RunLength, FourBitRunsAlternateNibbles) {
    const Picture picture = readRunLength(4, 5, 2,
                                          {
                                              5, 0x12,           // R G R G R
                                              0, 0,              // end of line
                                              0, 3, 0x34, 0x10,  // absolute B C R, padded
                                          })
                                .picture;
    EXPECT_EQ(displayed(picture), (std::vector<std::vector<ColourValue>>{
                                      {B, C, R, K, K},
                                      {R, G, R, G, R},
                                  }));
}

// On a 2 x 2 picture the run of 5 writes only its first 2 pixels. The delta of 200 right and 200
// up moves outside, so the later runs and the absolute run of 4 change nothing and the top row
// stays K.
TEST(RunLength, WritesOutsideThePictureAreIgnored) {
    const Picture picture =
        readRunLength(8, 2, 2,
                      {
                          5, 1,                              // runs past the right edge
                          0, 2, 200, 200,                    // delta far outside
                          2, 2, 0,   0,   0, 0, 0, 0, 3, 3,  // rows above the top
                          0, 4, 1,   1,   1, 1,              // absolute past the edge
                      })
            .picture;
    EXPECT_EQ(displayed(picture), (std::vector<std::vector<ColourValue>>{
                                      {K, K},
                                      {R, R},
                                  }));
}

// Each code list stops part way: inside a code, inside a delta or inside an absolute run. The
// bottom row's run of 2 R is kept and no error is raised.
TEST(RunLength, DataCutShortKeepsWhatItReached) {
    for (const auto& codes : std::vector<std::vector<std::uint8_t>>{
             {2, 1, 0},              // half a code
             {2, 1, 0, 2, 1},        // half a delta
             {2, 1, 0, 0, 0, 5, 3},  // absolute run cut after one pixel
         }) {
        const Picture picture = readRunLength(8, 2, 2, codes).picture;
        EXPECT_EQ(picture.pixel(0, 1), R);
        EXPECT_EQ(picture.pixel(1, 1), R);
    }
    // After the end of line, the absolute run of 5 brings only index 3, so (0, 0) is B and (1, 0)
    // is never reached.
    const Picture cut = readRunLength(8, 2, 2, {2, 1, 0, 0, 0, 5, 3}).picture;
    EXPECT_EQ(cut.pixel(0, 0), B);
    EXPECT_EQ(cut.pixel(1, 0), K);
}

// biSizeImage 2 limits the codes to 1, 9: one pixel of index 9, beyond the two entries, so black.
// The next code 1, 1 would give index 1 but is not read. A compressed file keeps all its bytes in
// fileCopy.
TEST(RunLength, IndexBeyondThePaletteIsBlackAndSizeImageLimitsTheData) {
    auto bytes = BmpFixture{.width = 2,
                            .height = 1,
                            .bitCount = 8,
                            .compression = 1,
                            .sizeImage = 2,
                            .clrUsed = 2,
                            .table = {{1, 2, 3, 0}, {4, 5, 6, 0}},
                            .pixels = {1, 9, 1, 1}}
                     .bytes();
    const PictureFile file = readBytes(bytes);
    const Picture& picture = file.picture;
    EXPECT_EQ(picture.pixel(0, 0), K);
    EXPECT_EQ(picture.pixel(1, 0), K) << "the second code lies past biSizeImage";
    EXPECT_EQ(*bmpDetailsOf(file).fileCopy, bytes);
}

}  // namespace
}  // namespace recolor
