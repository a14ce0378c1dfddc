/*
 * Checks the two colour-value conversions. packChannels adds red, green and blue at their byte
 * positions, so a channel out of 0–255 spills into its neighbour or wraps the sign bit.
 * resolveColour turns any value, negative ones included, into exactly one Rgb.
 */
#include "picture/colour_value.h"

#include <gtest/gtest.h>

namespace recolor {
namespace {

// Channels are summed, not masked. For example, -1 + 255·256 = 65279. Also, -1 + 100·256 +
// 50·65536 equals 255 + 99·256 + 50·65536, so the borrowed red takes one from green.
TEST(ColourValue, PacksWithSpillAndWrapAround) {
    EXPECT_EQ(packChannels(300, 0, 0), 300);
    EXPECT_EQ(packChannels(-1, 255, 0), 65279);
    EXPECT_EQ(packChannels(0, 0, 256), 16777216);
    EXPECT_EQ(packChannels(-1, 0, 0), -1);
    EXPECT_EQ(packChannels(-1, 100, 50), packColour({255, 99, 50}));
    EXPECT_EQ(packChannels(0, 0, 0x7FFF), static_cast<ColourValue>(0x7FFF0000));
    EXPECT_EQ(packChannels(0, 0, 0x8000), static_cast<ColourValue>(0x80000000u));
}

// A value of zero or more keeps its low 24 bits, so 16777216 + 300 leaves 300, which is red 44 and
// green 1. A negative value resolves through its low byte instead.
TEST(ColourValue, ResolvesEveryRangeToOneColour) {
    EXPECT_EQ(resolveColour(packColour({200, 100, 50})), (Rgb{200, 100, 50}));
    EXPECT_EQ(resolveColour(16777216), (Rgb{0, 0, 0}));  // low 24 bits
    EXPECT_EQ(resolveColour(16777216 + 300), (Rgb{44, 1, 0}));
    EXPECT_EQ(resolveColour(-1), (Rgb{0, 0, 0}));  // system colour 255: none
    EXPECT_EQ(resolveColour(static_cast<ColourValue>(0x8000000F)), (Rgb{240, 240, 240}));
    EXPECT_EQ(resolveColour(static_cast<ColourValue>(0xFF000005)), (Rgb{255, 255, 255}));
}

}  // namespace
}  // namespace recolor
