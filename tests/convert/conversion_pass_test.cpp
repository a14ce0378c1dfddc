/*
 * Checks that convertPicture, which rewrites a whole picture through channel tables, gives the
 * same bytes as converting each pixel through resolveColour and convertColour one write at a time.
 * Random pictures cover each listed depth and mask set, including malformed masks and colour
 * tables shorter than the stored indices need. Both paths are exercised: a picture still sharing
 * its store with a copy, and one rewriting its own store in place. Further tests cover copy
 * isolation and the empty picture, prove the byte forms equal the channel rules over every byte
 * input, and run the kernels on each instruction set the processor has.
 */
#include "convert/conversion_pass.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "convert/byte_forms.h"
#include "convert/pass_kernels.h"

namespace recolor {
namespace {

// The conversion as one write per pixel, the way the window's drawing surface does it.
void convertPixelByPixel(Picture& picture, const ChannelTables& tables) {
    // x runs outside y, and each pixel is read once and written once; the read is resolved as the
    // next conversion would see it.
    for (std::int32_t x = 0; x < picture.width(); ++x) {
        for (std::int32_t y = 0; y < picture.height(); ++y) {
            picture.setPixel(x, y, convertColour(tables, resolveColour(picture.pixel(x, y))));
        }
    }
}

// Copies every byte pixelBytes gives, so two pictures compare as plain vectors and a mismatch
// prints.
std::vector<std::uint8_t> bytesOf(const Picture& picture) {
    const auto bytes = picture.pixelBytes();
    return {bytes.begin(), bytes.end()};
}

struct FormatCase {
    std::string name;
    PixelFormat format;
};

// Built once on first call and kept for the whole run; the depths of 8 bits or fewer are the ones
// that get a colour table from RandomPictures.
const std::vector<FormatCase>& formats() {
    static const std::vector<FormatCase> all{
        {"24", {24, std::nullopt}},
        {"32", {32, std::nullopt}},
        {"32 masked 8-8-8", {32, ChannelMasks{0xFF0000, 0xFF00, 0xFF}}},
        {"32 masked 10-10-10", {32, ChannelMasks{0x3FF00000, 0x000FFC00, 0x000003FF}}},
        {"32 masked blue high", {32, ChannelMasks{0xFF, 0xFF00, 0xFF0000}}},
        {"16 5-5-5", {16, std::nullopt}},
        {"16 masked 5-6-5", {16, ChannelMasks{0xF800, 0x07E0, 0x001F}}},
        {"16 masked 4-4-4", {16, ChannelMasks{0x0F00, 0x00F0, 0x000F}}},
        // As a hostile file may give them: overlapping, with holes, empty, beyond the depth.
        {"32 masked odd", {32, ChannelMasks{0x0FF0F000, 0x00FFFF00, 0}}},
        {"32 masked whole", {32, ChannelMasks{0xFFFFFFFF, 0x1, 0x80000000}}},
        {"16 masked odd", {16, ChannelMasks{0xFFFF0, 0x0FF0, 0x3}}},
        {"8", {8, std::nullopt}},
        {"4", {4, std::nullopt}},
        {"1", {1, std::nullopt}},
    };
    return all;
}

class RandomPictures {
  public:
    // A fixed seed makes each run draw the same pictures and settings, so a failing round can be
    // replayed.
    explicit RandomPictures(std::uint32_t seed) : random_(seed) {}

    // Random pixels, padding and table; the table may be shorter than the depth allows, so
    // that some stored indices name no entry.
    Picture picture(const PixelFormat& format, int widest = 13) {
        std::vector<TableEntry> table;
        // Only depths of 8 bits or fewer get a table, with 1 up to 2^depth entries, e.g. 1 to 16
        // for 4 bits; deeper pictures get an empty table.
        if (format.bitsPerPixel <= 8) {
            const int most = 1 << format.bitsPerPixel;
            table.resize(static_cast<std::size_t>(between(1, most)));
            for (auto& entry : table) entry = {byte(), byte(), byte(), byte()};
        }
        // Either row order, width 1 to widest and height 1 to 5; afterwards every byte of the
        // store is overwritten at random.
        const auto order = between(0, 1) == 0 ? RowOrder::BottomUp : RowOrder::TopDown;
        Picture picture =
            Picture::create(between(1, widest), between(1, 5), format, order, std::move(table));
        for (auto& b : picture.writablePixelBytes()) b = byte();
        return picture;
    }

    // Each of the seven fields is drawn on its own by setting().
    FilterSettings settings() {
        return {setting(), setting(), setting(), setting(), setting(), setting(), setting()};
    }

    // Settings whose results stay within 0..255, the ones the vector kernels take.
    FilterSettings settingsWithinRange() {
        return {between(0, 255), between(0, 255), between(0, 255), between(0, 255),
                between(0, 255), between(0, 255), between(0, 100)};
    }

    // Both ends are included.
    int between(int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(random_);
    }

  private:
    std::uint8_t byte() { return static_cast<std::uint8_t>(between(0, 255)); }

    // Mostly ordinary values, with negatives, values above 255 and the 32-bit limits mixed in.
    std::int32_t setting() {
        // Six equal cases, so 0..255 comes up a third of the time and each other band a sixth.
        switch (between(0, 5)) {
            case 0:
            case 1:
                return between(0, 255);
            case 2:
                return between(-300, 0);
            case 3:
                return between(256, 100000);
            case 4:
                return INT32_MAX - between(0, 1000);
            default:
                return INT32_MIN + between(0, 1000);
        }
    }

    std::mt19937 random_;
};

TEST(ConvertPicture, MatchesTheConversionPixelByPixelInEveryFormat) {
    RandomPictures random(20261215);
    for (const FormatCase& format : formats()) {
        // 60 rounds per format; even rounds use multiply tables and odd rounds additive ones.
        for (int round = 0; round < 60; ++round) {
            const Picture original = random.picture(format.format);
            const FilterSettings settings = random.settings();
            const bool multiply = round % 2 == 0;
            const ChannelTables tables =
                multiply ? multiplyTables(settings) : additiveTables(settings);

            Picture expected = original;
            convertPixelByPixel(expected, tables);

            Picture shared = original;  // converted while it is copied out of the shared store
            convertPicture(shared, tables);
            Picture own = original;
            // Asking for writable bytes first gives own a store not shared with original, so
            // convertPicture takes its in-place path, while shared still shares original's store.
            own.writablePixelBytes();  // converted in place
            convertPicture(own, tables);

            SCOPED_TRACE(format.name + " round " + std::to_string(round) +
                         (multiply ? " multiply" : " additive"));
            EXPECT_EQ(bytesOf(shared), bytesOf(expected));
            EXPECT_EQ(bytesOf(own), bytesOf(expected));
        }
    }
}

TEST(ConvertPicture, SpillAndNegativeSumsResolveAsAWriteWould) {
    Picture picture = Picture::create(2, 1, {24, std::nullopt});
    picture.setPixel(0, 0, packColour({200, 100, 50}));
    picture.setPixel(1, 0, packColour({200, 100, 0}));
    // Red -1 × 200 / 255 rounds to -1, so the written sum is one less than with red 0, and the
    // stored pixel must show that borrow.
    convertPicture(picture, multiplyTables({-1, 255, 255, 0, 0, 0, 0}));
    EXPECT_EQ(picture.pixel(0, 0), packColour({255, 99, 50}));  // red -1 borrows from green
    // With blue 0 the borrow stops at green: -1 + 100 * 256 is still a colour.
    EXPECT_EQ(picture.pixel(1, 0), packColour({255, 99, 0}));

    Picture negative = Picture::create(1, 1, {24, std::nullopt});
    negative.setPixel(0, 0, packColour({200, 100, 50}));
    // Red -255 makes the whole written sum -200; the stored pixel must match whatever
    // resolveColour makes of that value.
    convertPicture(negative, multiplyTables({-255, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(negative.pixel(0, 0), packColour(resolveColour(-200)));
}

TEST(ConvertPicture, ConvertingACopyLeavesTheOtherAlone) {
    RandomPictures random(7);
    Picture original = random.picture({24, std::nullopt});
    // The revision is read before copying, so the test can show that only the converted copy's
    // revision moves.
    const std::uint64_t revision = original.revision();
    const std::vector<std::uint8_t> before = bytesOf(original);

    Picture copy = original;
    convertPicture(copy, multiplyTables({128, 0, 255, 0, 0, 0, 0}));

    EXPECT_FALSE(copy.sharesPixelsWith(original));
    EXPECT_EQ(bytesOf(original), before);
    EXPECT_EQ(original.revision(), revision);
    EXPECT_NE(copy.revision(), revision);
}

TEST(ConvertPicture, PictureWithoutPixelsIsLeftAsItIs) {
    // A default Picture has no pixels; converting it must not throw, change its width or move its
    // revision from a fresh default's.
    Picture empty;
    EXPECT_NO_THROW(convertPicture(empty, multiplyTables({255, 0, 0, 0, 0, 0, 0})));
    EXPECT_EQ(empty.width(), 0);
    EXPECT_EQ(empty.revision(), Picture().revision());
}

}  // namespace
}  // namespace recolor

namespace recolor {
namespace {

TEST(ByteForms, MultiplyFormIsTheRuleForEverySettingAndChannel) {
    // All 256 × 256 setting and channel pairs; ASSERT stops at the first mismatch instead of
    // reporting thousands.
    for (std::int32_t setting = 0; setting < 256; ++setting) {
        for (std::int32_t channel = 0; channel < 256; ++channel) {
            ASSERT_EQ(MultiplyForm::apply(static_cast<std::uint8_t>(channel),
                                          static_cast<std::uint16_t>(setting), 0),
                      multiplyChannel(setting, channel))
                << setting << " x " << channel;
        }
        // All three factors stay within 0..255, so byteFormsOf is expected to find a form, and of
        // the multiply kind.
        const auto forms =
            byteFormsOf(multiplyTables({setting, 255 - setting, setting / 2, 0, 0, 0, 0}));
        ASSERT_TRUE(forms.has_value()) << setting;
        EXPECT_EQ(forms->kind, FormKind::Multiply);
    }
}

// Halves included: 50% of 1 over 0 is 0.5 and goes to 0, of 3 over 0 is 1.5 and goes to 2.
TEST(ByteForms, BlendFormIsTheRuleForEveryPercentOverlayAndChannel) {
    // The offset is precomputed from tt and the overlay the way BlendForm takes it; 101 × 256 ×
    // 256 cases in all.
    for (std::int32_t tt = 0; tt <= 100; ++tt) {
        for (std::int32_t overlay = 0; overlay < 256; ++overlay) {
            const auto offset =
                static_cast<std::uint16_t>((100 - tt) * overlay + BlendForm::kOffsetBias);
            for (std::int32_t channel = 0; channel < 256; ++channel) {
                ASSERT_EQ(BlendForm::apply(static_cast<std::uint8_t>(channel),
                                           static_cast<std::uint16_t>(tt), offset),
                          additiveChannel(tt, overlay, channel))
                    << tt << "% of " << channel << " over " << overlay;
            }
            // Overlays within 0..255 and tt within 0..100 keep every entry a weighted mean of two
            // bytes, so a byte form must exist.
            const FilterSettings settings{0, 0, 0, overlay, 255 - overlay, overlay * 7 % 256, tt};
            ASSERT_TRUE(byteFormsOf(additiveTables(settings)).has_value())
                << tt << "% over " << overlay;
        }
    }
}

// Runs the pass on one instruction set, and goes back to the processor's choice afterwards.
class OnInstructionSet : public testing::TestWithParam<InstructionSet> {
  protected:
    // The forced choice outlives the test, so TearDown hands the choice back to the processor for
    // later tests.
    void SetUp() override {
        if (!forcePassInstructionSet(GetParam())) {
            GTEST_SKIP() << "the processor lacks this instruction set";
        }
    }
    void TearDown() override { forcePassInstructionSet(std::nullopt); }
};

// Rows long enough for whole vector blocks and a tail, with and without padding.
TEST_P(OnInstructionSet, MatchesThePixelRuleOnLongRows) {
    RandomPictures random(99);
    for (const PixelFormat format :
         {PixelFormat{24, std::nullopt}, PixelFormat{32, std::nullopt}}) {
        for (int round = 0; round < 40; ++round) {
            const Picture original = random.picture(format, 300);
            // round % 4 == 3 is always an odd round, so here the full-range settings, which may
            // leave 0..255, only ever reach additive tables.
            const FilterSettings settings =
                round % 4 == 3 ? random.settings() : random.settingsWithinRange();
            const bool multiply = round % 2 == 0;
            const ChannelTables tables =
                multiply ? multiplyTables(settings) : additiveTables(settings);
            Picture expected = original;
            convertPixelByPixel(expected, tables);

            Picture shared = original;
            convertPicture(shared, tables);
            Picture own = original;
            own.writablePixelBytes();
            convertPicture(own, tables);

            SCOPED_TRACE(std::to_string(format.bitsPerPixel) + " bits, round " +
                         std::to_string(round));
            EXPECT_EQ(bytesOf(shared), bytesOf(expected));
            EXPECT_EQ(bytesOf(own), bytesOf(expected));
        }
    }
}

// A picture whose store is its own is rewritten in place: the kernels then read and write one
// memory, a whole picture or padded row by row.
TEST_P(OnInstructionSet, KernelsGiveTheSameBytesInPlaceAsIntoACopy) {
    RandomPictures random(3);
    // 3-byte pixels run with multiply tables and 4-byte pixels with additive ones, each with and
    // without two padding bytes per row.
    for (const int bytesPerPixel : {3, 4}) {
        for (const std::size_t padding : {std::size_t{0}, std::size_t{2}}) {
            const ChannelTables tables = bytesPerPixel == 3
                                             ? multiplyTables(random.settingsWithinRange())
                                             : additiveTables(random.settingsWithinRange());
            const auto forms = byteFormsOf(tables);
            ASSERT_TRUE(forms.has_value());
            // 257 pixels give rows of 771 or 1028 bytes, neither a multiple of 8, so each row ends
            // in a tail.
            const std::size_t pixelBytes = 257 * static_cast<std::size_t>(bytesPerPixel);
            const std::size_t rowBytes = pixelBytes + padding;
            std::vector<std::uint8_t> source(rowBytes * 9);
            for (auto& b : source) b = static_cast<std::uint8_t>(random.between(0, 255));
            std::vector<std::uint8_t> copy(source.size(), 0);
            std::vector<std::uint8_t> inPlace = source;

            // One call converts into a separate buffer and the other into the memory it reads;
            // both cover nine rows of rowBytes each, of which pixelBytes hold pixels.
            convertPlainRows({source.data(), copy.data(), rowBytes, 9, pixelBytes, bytesPerPixel},
                             *forms, GetParam());
            convertPlainRows(
                {inPlace.data(), inPlace.data(), rowBytes, 9, pixelBytes, bytesPerPixel}, *forms,
                GetParam());
            for (std::size_t i = 0; i < source.size(); ++i) {
                const std::size_t inRow = i % rowBytes;
                if (inRow >= pixelBytes) continue;  // padding is the caller's
                // Bytes within a pixel run blue, green, red, then a fourth byte left as it was;
                // e.g. index 5 of a 4-byte row is green of the second pixel.
                const std::size_t channel = inRow % static_cast<std::size_t>(bytesPerPixel);
                const auto& table = channel == 0   ? tables.blue
                                    : channel == 1 ? tables.green
                                                   : tables.red;
                const std::int32_t expected = channel == 3 ? source[i] : table[source[i]];
                ASSERT_EQ(copy[i], expected) << bytesPerPixel << " bytes, at " << i;
                ASSERT_EQ(inPlace[i], expected) << bytesPerPixel << " bytes, at " << i;
            }
        }
    }
}

// Each OnInstructionSet test runs once per instruction set, and the lambda names the runs;
// Portable is the fallback name.
INSTANTIATE_TEST_SUITE_P(ConvertPicture, OnInstructionSet,
                         testing::Values(InstructionSet::Portable, InstructionSet::Avx2,
                                         InstructionSet::Avx512),
                         [](const testing::TestParamInfo<InstructionSet>& info) {
                             switch (info.param) {
                                 case InstructionSet::Avx2:
                                     return "Avx2";
                                 case InstructionSet::Avx512:
                                     return "Avx512";
                                 default:
                                     return "Portable";
                             }
                         });

}  // namespace
}  // namespace recolor
