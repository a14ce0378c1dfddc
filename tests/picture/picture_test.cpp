/*
 * Checks how Picture stores and reads pixels. It covers channel width conversion between file
 * depths and 8 bits, single-pixel reads and writes at every depth through masks or a colour table,
 * and whole-row and column-range conversion to ARGB. It also covers copy-on-write sharing of pixel
 * stores with revisions and spare-store reuse, and the checks Picture::create makes before it
 * allocates. Most tests compare one access path against another: setPixel against pixel,
 * readRowArgb32 against pixel, RowConverter against itself, and the raw byte span against expected
 * layouts. A change to one path therefore shows up as a mismatch.
 */
#include "picture/picture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <vector>

#include "picture/errors.h"
#include "picture/pixel_codec.h"
#include "picture/pixel_store.h"
#include "picture/row_converter.h"

namespace recolor {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::ThrowsMessage;

// Each argument is cast to uint8 before packing, so these test colours can never spill between
// channels the way packChannels can.
constexpr ColourValue rgb(int red, int green, int blue) {
    return packColour({static_cast<std::uint8_t>(red), static_cast<std::uint8_t>(green),
                       static_cast<std::uint8_t>(blue)});
}

// Entries are stored blue, green, red, then a fourth byte, which is why {0, 0, 255, 0} is red.
// Indices 1 and 3 hold the same colour, so nearest-entry searches meet a real tie.
const std::vector<TableEntry> kFourColours = {
    {0, 0, 0, 0},        // black
    {0, 0, 255, 0},      // red
    {255, 255, 255, 0},  // white
    {0, 0, 255, 0},      // red again: a tie goes to the lower index
};

// Narrow channels are widened by repeating their bits. 5 in 3 bits is 101, which becomes 10110110
// = 182. Channels wider than 8 bits keep their top 8, so 0x2AB in 10 bits gives 0xAA. A width of 0
// always gives 0. Narrowing rounds v·(2^w−1)/255 to nearest.
TEST(ChannelWidth, WidensByBitReplicationAndNarrowsToNearest) {
    EXPECT_EQ(widenChannel(0, 5), 0);
    EXPECT_EQ(widenChannel(31, 5), 255);
    EXPECT_EQ(widenChannel(16, 5), 132);  // 10000 -> 10000100
    EXPECT_EQ(widenChannel(63, 6), 255);
    EXPECT_EQ(widenChannel(1, 1), 255);
    EXPECT_EQ(widenChannel(5, 3), 182);  // 101 -> 10110110
    EXPECT_EQ(widenChannel(0x2AB, 10), 0xAA);
    EXPECT_EQ(widenChannel(0xFFFFFFFF, 32), 0xFF);
    EXPECT_EQ(widenChannel(7, 0), 0);

    EXPECT_EQ(narrowChannel(255, 5), 31u);
    EXPECT_EQ(narrowChannel(4, 5), 0u);  // 0.486 rounds down
    EXPECT_EQ(narrowChannel(5, 5), 1u);  // 0.608 rounds up
    EXPECT_EQ(narrowChannel(128, 1), 1u);
    EXPECT_EQ(narrowChannel(127, 1), 0u);
    EXPECT_EQ(narrowChannel(255, 32), 0xFFFFFFFFu);
    EXPECT_EQ(narrowChannel(200, 0), 0u);
}

// For widths 8 to 16, narrowing followed by widening must return the original byte, so an 8-bit
// colour written to a wide masked channel reads back unchanged.
TEST(ChannelWidth, EveryEightBitValueSurvivesAWideChannel) {
    for (int width = 8; width <= 16; ++width) {
        for (int value = 0; value < 256; ++value) {
            const auto narrowed = narrowChannel(static_cast<std::uint8_t>(value), width);
            EXPECT_EQ(widenChannel(narrowed, width), value) << "width " << width;
        }
    }
}

// A file's deeper samples become the nearest 8-bit value, not their high bits: checked
// against round(v * 255 / max) for every value of every depth a reader hands over.
TEST(ChannelWidth, DeeperSamplesBecomeTheNearest8BitValue) {
    // This case differs from widenChannel's high-bit rule. For 16-bit 0x00FF, 255·255/65535 = 0.99
    // rounds to 1, while the top byte is 0.
    for (const unsigned bits : {1u, 2u, 4u, 10u, 12u, 16u}) {
        const std::uint32_t largest = (1u << bits) - 1;
        for (std::uint32_t value = 0; value <= largest; ++value) {
            const auto nearest = static_cast<int>(std::lround(value * 255.0 / largest));
            ASSERT_EQ(nearest8Bits(value, bits), nearest) << bits << " bits, " << value;
        }
    }
    EXPECT_EQ(nearest8Bits(0x00FF, 16), 1);  // the high byte would give 0
    EXPECT_EQ(nearest8Bits(515, 10), 128);
}

// One row of the parameterised suite. written is passed to setPixel, and readBack is what pixel
// must then return after narrowing to the format or choosing a table entry.
struct PixelCase {
    const char* name;
    PixelFormat format;
    std::vector<TableEntry> table;
    ColourValue written;
    ColourValue readBack;
};

class PixelAccess : public ::testing::TestWithParam<PixelCase> {};

// Writes the pixel at column 2 of row 1 in a 3×2 bottom-up picture. Untouched pixels stay zero, so
// comparing two of them catches a write that spilled sideways.
TEST_P(PixelAccess, WritesTheNearestStorableColour) {
    const PixelCase& c = GetParam();
    Picture picture = Picture::create(3, 2, c.format, RowOrder::BottomUp, c.table);
    picture.setPixel(2, 1, c.written);
    EXPECT_EQ(picture.pixel(2, 1), c.readBack);
    EXPECT_EQ(picture.pixel(1, 1), picture.pixel(0, 0)) << "neighbours untouched";
}

// Masks of 5 red, 6 green and 5 blue bits.
const ChannelMasks k565{0xF800, 0x07E0, 0x001F};

// Traced example for Bits16Is555: green 132 narrows to 16 of 31 and widens back to 132, while blue
// 5 becomes 1 of 31, which widens to 8. In Bits16OddMasks blue has no bits, so it reads 0. Bits1
// can reach only entries 0 and 1, and (180, 0, 0) is nearer red than black.
INSTANTIATE_TEST_SUITE_P(
    EveryDepth, PixelAccess,
    ::testing::Values(
        PixelCase{"Bits24Exact", {24, {}}, {}, rgb(1, 2, 3), rgb(1, 2, 3)},
        PixelCase{"Bits32Exact", {32, {}}, {}, rgb(250, 128, 7), rgb(250, 128, 7)},
        PixelCase{"Bits32Masked",
                  {32, ChannelMasks{0xFF0000, 0xFF00, 0xFF}},
                  {},
                  rgb(9, 8, 7),
                  rgb(9, 8, 7)},
        PixelCase{"Bits16Is555", {16, {}}, {}, rgb(255, 132, 5), rgb(255, 132, 8)},
        PixelCase{"Bits16Masks565", {16, k565}, {}, rgb(255, 130, 4), rgb(255, 130, 0)},
        PixelCase{"Bits16OddMasks",
                  {16, ChannelMasks{0xF000, 0x0FF0, 0x0000}},
                  {},
                  rgb(255, 200, 255),
                  rgb(255, 200, 0)},
        PixelCase{"Bits8NearestEntry", {8, {}}, kFourColours, rgb(200, 30, 30), rgb(255, 0, 0)},
        PixelCase{"Bits4TieTakesLowerIndex", {4, {}}, kFourColours, rgb(255, 0, 0), rgb(255, 0, 0)},
        PixelCase{"Bits1NearestOfTwo", {1, {}}, kFourColours, rgb(180, 0, 0), rgb(255, 0, 0)},
        PixelCase{"NegativeValueIsSystemColour",
                  {24, {}},
                  {},
                  static_cast<ColourValue>(0x80000005),
                  rgb(255, 255, 255)},
        PixelCase{
            "HighBitsAboveColourDropped", {24, {}}, {}, 0x01000000 + rgb(4, 5, 6), rgb(4, 5, 6)}),
    [](const auto& info) { return std::string(info.param.name); });

// Red matches both entry 1 and entry 3, and the stored index byte must be 1.
TEST(PixelAccess, TieBetweenEntriesChoosesLowestIndexInTheStore) {
    Picture picture = Picture::create(2, 1, {8, {}}, RowOrder::BottomUp, kFourColours);
    picture.setPixel(0, 0, rgb(255, 0, 0));
    EXPECT_EQ(picture.pixelBytes()[0], 1);
}

// In a 32-bit pixel the bytes are blue, green, red, then a fourth byte. setPixel must leave that
// fourth byte as it was.
TEST(PixelAccess, ThirtyTwoBitWriteKeepsTheFourthByte) {
    Picture picture = Picture::create(1, 1, {32, {}});
    picture.writablePixelBytes()[3] = 0xA5;
    picture.setPixel(0, 0, rgb(1, 2, 3));
    EXPECT_THAT(picture.pixelBytes(), ElementsAre(3, 2, 1, 0xA5));
}

// Index 200 lies beyond a one-entry table. pixel gives 0, and the ARGB row gives opaque black,
// since row conversion always sets alpha to 0xFF.
TEST(PixelAccess, IndexBeyondTheTableReadsBlack) {
    Picture picture = Picture::create(1, 1, {8, {}}, RowOrder::BottomUp, {{10, 20, 30, 0}});
    picture.writablePixelBytes()[0] = 200;
    EXPECT_EQ(picture.pixel(0, 0), 0);
    std::uint32_t argb = 0;
    picture.readRowArgb32(0, &argb);
    EXPECT_EQ(argb, 0xFF000000u);
}

// Both pictures have 6 bytes of pixels per row, padded to 8. Pixel 1 starts at byte 3, and its
// first byte is blue, 30.
TEST(PixelAccess, RowsCountFromTheTopInEitherStoredOrder) {
    Picture bottomUp = Picture::create(2, 2, {24, {}}, RowOrder::BottomUp);
    Picture topDown = Picture::create(2, 2, {24, {}}, RowOrder::TopDown);
    bottomUp.setPixel(1, 0, rgb(10, 20, 30));
    topDown.setPixel(1, 0, rgb(10, 20, 30));
    // Rows of 8 bytes: the top row is stored last bottom-up and first top-down.
    EXPECT_EQ(bottomUp.pixelBytes()[8 + 3], 30);
    EXPECT_EQ(topDown.pixelBytes()[3], 30);
}

// Nine 1-bit pixels fill two bytes, padded to a row of four. Pixels 0 and 8 each take bit 7 of
// their byte. At 4 bits, pixel 1 (white, index 2) takes the low nibble of byte 0, and pixel 2
// (red, index 1) takes the high nibble of byte 1.
TEST(PixelAccess, SubBytePixelsPackFromTheHighBits) {
    Picture one = Picture::create(9, 1, {1, {}}, RowOrder::BottomUp, kFourColours);
    one.setPixel(0, 0, rgb(255, 0, 0));
    one.setPixel(8, 0, rgb(255, 0, 0));
    EXPECT_THAT(one.pixelBytes(), ElementsAre(0x80, 0x80, 0, 0));
    Picture four = Picture::create(3, 1, {4, {}}, RowOrder::BottomUp, kFourColours);
    four.setPixel(1, 0, rgb(255, 255, 255));
    four.setPixel(2, 0, rgb(255, 0, 0));
    EXPECT_THAT(four.pixelBytes(), ElementsAre(0x02, 0x10, 0, 0));
}

// Writes outside the picture must not even unshare the store, which the still-shared copy shows. A
// default-constructed Picture also reads 0.
TEST(PixelAccess, OutsideThePictureReadsZeroAndWritesNothing) {
    Picture picture = Picture::create(2, 2, {24, {}});
    const Picture copy = picture;
    picture.setPixel(2, 0, rgb(1, 1, 1));
    picture.setPixel(0, -1, rgb(1, 1, 1));
    EXPECT_TRUE(picture.sharesPixelsWith(copy));
    EXPECT_EQ(picture.pixel(-1, 0), 0);
    EXPECT_EQ(Picture().pixel(0, 0), 0);
}

// Covers every supported depth, including a 32-bit format with three 10-bit masked channels.
const std::vector<PixelFormat> kEveryDepth = {
    {1, {}},    {4, {}},  {8, {}},  {16, {}},
    {16, k565}, {24, {}}, {32, {}}, {32, ChannelMasks{0x3FF00000, 0x000FFC00, 0x000003FF}}};

// Fills the raw bytes with i·37 + 11 mod 256, so every depth sees varied values. At 4 and 8 bits
// this includes indices beyond the four table entries.
Picture patternPicture(std::int32_t width, std::int32_t height, const PixelFormat& format) {
    Picture picture = Picture::create(width, height, format, RowOrder::BottomUp, kFourColours);
    auto bytes = picture.writablePixelBytes();
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<std::uint8_t>(i * 37 + 11);
    }
    return picture;
}

// readRowArgb32 must agree with pixel followed by resolveColour for every column, with alpha
// always 0xFF.
TEST(RowConversion, MatchesPixelReadsAtEveryDepth) {
    for (const PixelFormat& format : kEveryDepth) {
        const Picture picture = patternPicture(5, 2, format);
        for (std::int32_t y = 0; y < 2; ++y) {
            std::vector<std::uint32_t> row(5);
            picture.readRowArgb32(y, row.data());
            for (std::int32_t x = 0; x < 5; ++x) {
                const Rgb c = resolveColour(picture.pixel(x, y));
                const std::uint32_t expected = 0xFF000000u | c.red << 16 | c.green << 8 | c.blue;
                EXPECT_EQ(row[x], expected) << format.bitsPerPixel << " bits, x " << x;
            }
        }
    }
}

// The display converts only the columns it shows; sub-byte pixels start mid-byte there.
TEST(RowConversion, AColumnRangeGivesThoseColumnsOfTheWholeRowCutToThePicture) {
    // first and count are what is asked for. begin and end are the columns expected after clipping
    // to 0–13. For example, {-2, 4} yields columns 0 and 1, and {13, 1} yields nothing.
    struct Range {
        std::int32_t first, count, begin, end;  // asked for, and the columns expected
    };
    const Range ranges[] = {{0, 13, 0, 13}, {1, 5, 1, 6},     {3, 1, 3, 4},    {7, 6, 7, 13},
                            {-2, 4, 0, 2},  {10, 10, 10, 13}, {13, 1, 13, 13}, {5, 0, 5, 5}};
    constexpr std::uint32_t kUntouched = 0x12345678;
    for (const PixelFormat& format : kEveryDepth) {
        const Picture picture = patternPicture(13, 1, format);
        // The whole-row convert gives the reference that each range is compared against.
        const RowConverter converter(picture);
        std::vector<std::uint32_t> whole(13);
        converter.convert(picture.displayRow(0), whole.data());
        for (const Range& range : ranges) {
            std::vector<std::uint32_t> part(14, kUntouched);
            // Output starts at part[0] whatever first is. The slot just after the converted
            // columns must keep kUntouched, which shows nothing past the clipped range was
            // written.
            converter.convert(picture.displayRow(0), range.first, range.count, part.data());
            const auto converted = static_cast<std::size_t>(range.end - range.begin);
            EXPECT_TRUE(
                std::equal(whole.begin() + range.begin, whole.begin() + range.end, part.begin()))
                << format.bitsPerPixel << " bits, from " << range.first;
            EXPECT_EQ(part[converted], kUntouched)
                << format.bitsPerPixel << " bits, from " << range.first;
        }
    }
}

// A copy shares the store and its revision. The first write to the copy gives it a new store
// holding the old pixels and a revision unlike both earlier ones, while the original keeps its
// own.
TEST(PictureCopies, ShareUntilWrittenThenOnlyTheWrittenOneHasANewRevision) {
    Picture original = Picture::create(2, 2, {24, {}});
    const std::uint64_t made = original.revision();
    original.setPixel(0, 0, rgb(9, 9, 9));  // a write is a new revision, even unshared
    EXPECT_NE(original.revision(), made);
    const std::uint64_t revision = original.revision();

    Picture copy = original;
    EXPECT_TRUE(copy.sharesPixelsWith(original));
    EXPECT_EQ(copy.revision(), revision);
    copy.setPixel(1, 1, rgb(200, 100, 50));

    EXPECT_FALSE(copy.sharesPixelsWith(original));
    EXPECT_EQ(original.pixel(1, 1), 0);
    EXPECT_EQ(copy.pixel(1, 1), rgb(200, 100, 50));
    EXPECT_EQ(copy.pixel(0, 0), rgb(9, 9, 9)) << "pixels carried into the new store";
    EXPECT_EQ(original.revision(), revision);
    EXPECT_NE(copy.revision(), revision);
    EXPECT_NE(copy.revision(), made);
}

// On a shared store, beginRewrite reads from the old bytes and writes to a fresh store, so the
// original stays 2. Once the copy owns its store, the rewrite is in place and holds no source
// alive.
TEST(PictureCopies, RewriteOfASharedStoreReadsTheOldAndWritesANewOne) {
    Picture original = Picture::create(1, 1, {8, {}}, RowOrder::BottomUp, kFourColours);
    original.writablePixelBytes()[0] = 2;
    Picture copy = original;
    const Picture::Rewrite rewrite = copy.beginRewrite();
    EXPECT_NE(rewrite.source, rewrite.target);
    EXPECT_EQ(rewrite.source[0], 2);
    rewrite.target[0] = 3;
    EXPECT_EQ(original.pixelBytes()[0], 2);
    EXPECT_EQ(copy.pixelBytes()[0], 3);
    const Picture::Rewrite again = copy.beginRewrite();
    EXPECT_EQ(again.source, again.target) << "own store: in place";
    EXPECT_EQ(again.keepSourceAlive, nullptr) << "an own store must not look shared";
}

// A store a picture lets go of, taken again as the target of another picture's rewrite.
TEST(PictureCopies, ASharedStoreIsRewrittenIntoAFittingSpareAndOnlyThat) {
    // other writes once, so it owns a 3×2 store of the same size. releaseStore hands that store
    // over and leaves other empty.
    Picture original = Picture::create(3, 2, {24, {}});
    original.setPixel(0, 0, rgb(1, 2, 3));
    Picture other = original;
    other.setPixel(2, 1, rgb(7, 7, 7));  // a store of its own, of the same size
    const std::uint8_t* otherBytes = other.pixelBytes().data();
    std::shared_ptr<PixelStore> spare = other.releaseStore();
    ASSERT_NE(spare, nullptr);
    EXPECT_EQ(spare->data(), otherBytes);
    EXPECT_TRUE(other.empty());
    EXPECT_TRUE(other.pixelBytes().empty());

    Picture copy = original;
    // The spare fits and nothing else holds it, so it becomes the target. Its stale (7, 7, 7) is
    // overwritten by the copy from the shared source, which is why (2, 1) reads 0.
    const Picture::Rewrite rewrite = copy.beginRewrite(std::move(spare));
    EXPECT_EQ(rewrite.target, otherBytes) << "the spare is written into";
    EXPECT_EQ(rewrite.source, original.pixelBytes().data());
    std::copy_n(rewrite.source, copy.pixelBytes().size(), rewrite.target);
    EXPECT_EQ(copy.pixel(0, 0), rgb(1, 2, 3));
    EXPECT_EQ(copy.pixel(2, 1), 0);
    EXPECT_FALSE(copy.sharesPixelsWith(original));

    // Each of these is refused and a new store is made: the wrong size, a spare still held
    // elsewhere, and (in place, so none needed) a store not shared.
    Picture wrongSize = Picture::create(3, 3, {24, {}});
    // A 3×3 store does not match a 3×2 picture, so it is refused.
    std::shared_ptr<PixelStore> tooLarge = wrongSize.releaseStore();
    Picture second = original;
    EXPECT_NE(second.beginRewrite(tooLarge).target, tooLarge->data());

    Picture third = original;
    third.setPixel(0, 1, 0);
    const Picture held = third;
    // third's store is shared with held, so releaseStore gives nothing away.
    EXPECT_EQ(third.releaseStore(), nullptr) << "shared: not given away";
    Picture fourth = original;
    fourth.setPixel(0, 1, 0);
    const std::shared_ptr<PixelStore> stillHeld = fourth.releaseStore();
    Picture fifth = original;
    // stillHeld is passed as a copy while the test keeps its own pointer, so the spare is held
    // elsewhere and refused.
    EXPECT_NE(fifth.beginRewrite(stillHeld).target, stillHeld->data());

    Picture own = copy;
    own.setPixel(0, 0, 0);
    const std::uint8_t* ownBytes = own.pixelBytes().data();
    Picture spareSource = Picture::create(3, 2, {24, {}});
    // own already owns its store, so the rewrite is in place and the spare is not used.
    const Picture::Rewrite inPlace = own.beginRewrite(spareSource.releaseStore());
    EXPECT_EQ(inPlace.target, ownBytes);
    EXPECT_EQ(inPlace.source, ownBytes);
}

TEST(PictureCreate, RefusesFormatsAndSizesBeforeAllocating) {
    // A reader judges its header first; a picture it cannot hold is the caller's fault.
    EXPECT_THROW(Picture::create(0, 1, {24, {}}), std::invalid_argument);
    EXPECT_THROW(Picture::create(1, 0, {24, {}}), std::invalid_argument);
    // These formats are rejected before allocation: a depth of 2 bits, masks on 24 or 8 bits, and
    // the alpha flag (the third field) on 24 bits or together with masks.
    EXPECT_THROW(Picture::create(1, 1, {2, {}}), std::invalid_argument);
    EXPECT_THROW(Picture::create(1, 1, {24, k565}), std::invalid_argument);
    EXPECT_THROW(Picture::create(1, 1, {8, k565}), std::invalid_argument);
    EXPECT_THROW(Picture::create(1, 1, {24, {}, true}), std::invalid_argument);
    EXPECT_THROW(Picture::create(1, 1, {32, k565, true}), std::invalid_argument);
    // The fourth byte is Alpha only with the flag at 32 bits without masks, Unused at plain 32
    // bits, and None when there is no fourth byte.
    EXPECT_EQ(Picture::create(1, 1, {32, {}, true}).format().fourthByte(), FourthByte::Alpha);
    EXPECT_EQ(Picture::create(1, 1, {32, {}}).format().fourthByte(), FourthByte::Unused);
    EXPECT_EQ(Picture::create(1, 1, {16, {}}).format().fourthByte(), FourthByte::None);

    // Sizes whose byte count cannot be allocated, and a row count of INT32_MIN whose magnitude
    // cannot be made positive, fail with the out-of-memory PictureFileError, recognised by a
    // fragment of its text, rather than with invalid_argument.
    const auto outOfMemory = ThrowsMessage<PictureFileError>(HasSubstr("コード: 8"));
    EXPECT_THAT([] { Picture::create(0x7FFFFFFF, 0x7FFFFFFF, {32, {}}); }, outOfMemory);
    EXPECT_THAT([] { Picture::create(65536, -65536, {32, {}}); }, outOfMemory);
    EXPECT_THAT([] { Picture::create(1, INT32_MIN, {1, {}}); }, outOfMemory);
}

TEST(PictureCreate, NegativeHeightMeansTopDownWithAPositiveCount) {
    // Three 1-bit pixels fit in one byte, padded to a 4-byte row, so two rows take 8 bytes. The
    // pixel data also starts on a 64-byte boundary.
    const Picture picture = Picture::create(3, -2, {1, {}});
    EXPECT_EQ(picture.height(), 2);
    EXPECT_EQ(picture.rowOrder(), RowOrder::TopDown);
    EXPECT_EQ(picture.rowBytes(), 4u);
    EXPECT_EQ(picture.pixelBytes().size(), 8u);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(picture.pixelBytes().data()) % 64, 0u);
}

}  // namespace
}  // namespace recolor
