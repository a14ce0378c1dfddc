/*
 * Pins down the two channel rules with worked numbers on the sample 200, 100, 50. multiplyChannel
 * rounds setting × channel / 255 to the nearest whole. additiveChannel weighs the channel by tt
 * percent and the overlay by the rest, and sends halves to the even neighbour. The table builders
 * cap results above 255 and let negatives through. convertColour sums a pixel's entries into one
 * written value, so a negative channel borrows from the next one up; resolveColour reads that
 * value back, which lets pass() chain conversions.
 */
#include "convert/channel_rules.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "convert/conversion_pass.h"

namespace recolor {
namespace {

constexpr Rgb kSample{200, 100, 50};

// Only the three factors are set; the overlays and tt stay 0, so only the multiply tables read
// these settings.
FilterSettings multiplySettings(std::int32_t rr, std::int32_t gg, std::int32_t bb) {
    return {rr, gg, bb, 0, 0, 0, 0};
}

FilterSettings additiveSettings(std::int32_t rra, std::int32_t gga, std::int32_t bba,
                                std::int32_t tt) {
    return {0, 0, 0, rra, gga, bba, tt};
}

// One pass over one pixel: the written value, seen again as the next pass reads it.
Rgb pass(const ChannelTables& tables, Rgb pixel) {
    return resolveColour(convertColour(tables, pixel));
}

// One row of a worked-example table: the settings, and the value convertColour must write for
// kSample.
struct Example {
    FilterSettings settings;
    ColourValue written;
};

TEST(MultiplyRule, WorkedExamples) {
    // For instance 128 gives 200 × 128 / 255 = 100.4, then 50.2 and 25.1, rounded to 100, 50, 25;
    // 400 caps red at 255, and 300 makes green 117.6, rounded to 118.
    const Example examples[] = {
        {multiplySettings(255, 0, 0), packColour({200, 0, 0})},
        {multiplySettings(255, 255, 255), packColour(kSample)},
        {multiplySettings(128, 128, 128), packColour({100, 50, 25})},
        {multiplySettings(400, 300, 0), packColour({255, 118, 0})},
        {multiplySettings(-1, 255, 255), packColour({255, 99, 50})},  // red -1 borrows
        {multiplySettings(-255, 0, 0), -200},
    };
    for (const auto& e : examples) {
        const FilterSettings& s = e.settings;
        EXPECT_EQ(convertColour(multiplyTables(s), kSample), e.written)
            << s.rr << "," << s.gg << "," << s.bb;
    }
}

TEST(MultiplyRule, RoundsToNearestAndCapsOnlyAbove) {
    EXPECT_EQ(multiplyChannel(127, 1), 0);  // 0.498
    EXPECT_EQ(multiplyChannel(128, 1), 1);  // 0.502
    EXPECT_EQ(multiplyChannel(300, 200), 235);
    EXPECT_EQ(multiplyChannel(400, 200), 314);  // the rule itself has no cap
    EXPECT_EQ(multiplyChannel(-128, 1), -1);
    EXPECT_EQ(multiplyChannel(-127, 1), 0);

    // In the table red 400 × 200 / 255 = 314 is capped to 255, green -314 has no floor, and 255
    // leaves blue unchanged at every index.
    const ChannelTables tables = multiplyTables(multiplySettings(400, -400, 255));
    EXPECT_EQ(tables.red[200], 255);
    EXPECT_EQ(tables.green[200], -314);
    for (int c = 0; c < 256; ++c) EXPECT_EQ(tables.blue[c], c);
}

TEST(MultiplyRule, RepeatedPassesCompound) {
    // Each pass reads what the last one wrote: 255 × 128 / 255 is 128, then 128 × 128 / 255 =
    // 64.25 gives 64.
    const ChannelTables tables = multiplyTables(multiplySettings(128, 128, 128));
    const Rgb once = pass(tables, {255, 255, 255});
    EXPECT_EQ(once, (Rgb{128, 128, 128}));
    EXPECT_EQ(pass(tables, once), (Rgb{64, 64, 64}));
}

TEST(AdditiveRule, WorkedExamples) {
    // At tt -50 red is (-50 × 200 + 150 × 0) / 100 = -100, which borrows one from green's capped
    // 255 to give red 156 and green 254.
    const Example examples[] = {
        {additiveSettings(0, 255, 255, 50), packColour({100, 178, 152})},  // 177.5, 152.5
        {additiveSettings(0, 255, 255, 100), packColour(kSample)},
        {additiveSettings(0, 255, 255, 0), packColour({0, 255, 255})},
        {additiveSettings(0, 0, 0, 50), packColour({100, 50, 25})},
        {additiveSettings(300, -5, 255, 0), packColour({255, 251, 254})},
        {additiveSettings(0, 255, 255, -50), packColour({156, 254, 255})},
        {additiveSettings(300, 255, 255, 0), packColour({255, 255, 255})},
    };
    for (const auto& e : examples) {
        const FilterSettings& s = e.settings;
        EXPECT_EQ(convertColour(additiveTables(s), kSample), e.written)
            << s.rra << "," << s.gga << "," << s.bba << " tt " << s.tt;
    }
}

TEST(AdditiveRule, HalvesGoToTheEvenNeighbour) {
    // At tt 50 over overlay 0 each entry is half its index, so 255 becomes 127.5 and goes to 128.
    const ChannelTables halves = additiveTables(additiveSettings(0, 0, 0, 50));
    const std::vector<std::pair<int, int>> expected{{1, 0}, {3, 2}, {5, 2}, {255, 128}};
    for (const auto& [channel, result] : expected) EXPECT_EQ(halves.red[channel], result);

    EXPECT_EQ(additiveChannel(-50, 0, 5), -2);  // -2.5
    EXPECT_EQ(additiveChannel(-50, 0, 7), -4);  // -3.5
    EXPECT_EQ(additiveChannel(50, 255, 100), 178);
    EXPECT_EQ(additiveChannel(50, 255, 50), 152);
}

TEST(AdditiveRule, FullTransparencyKeepsEveryChannel) {
    // tt 100 gives the overlay a weight of 0, so even INT32_MIN, -7 and 99999 leave every entry
    // equal to its index.
    const ChannelTables tables = additiveTables(additiveSettings(INT32_MIN, -7, 99999, 100));
    for (int c = 0; c < 256; ++c) {
        EXPECT_EQ(tables.red[c], c);
        EXPECT_EQ(tables.green[c], c);
        EXPECT_EQ(tables.blue[c], c);
    }
}

TEST(AdditiveRule, RepeatedPassesCompound) {
    const ChannelTables tables = additiveTables(additiveSettings(0, 255, 255, 50));
    const Rgb once = pass(tables, kSample);
    EXPECT_EQ(once, (Rgb{100, 178, 152}));
    EXPECT_EQ(pass(tables, once), (Rgb{50, 216, 204}));  // 216.5 down, 203.5 up
}

TEST(ChainedConversions, OrderMatters) {
    // Multiply keeps red and zeroes green and blue; additive mixes half of each channel with the
    // overlays 0, 255, 255, so the first conversion decides what the second one sees.
    const FilterSettings start{255, 0, 0, 0, 255, 255, 50};
    const ChannelTables multiply = multiplyTables(start);
    const ChannelTables additive = additiveTables(start);

    const Rgb multiplied = pass(multiply, kSample);
    EXPECT_EQ(multiplied, (Rgb{200, 0, 0}));
    EXPECT_EQ(pass(additive, multiplied), (Rgb{100, 128, 128}));  // 127.5 up

    const Rgb added = pass(additive, kSample);
    EXPECT_EQ(added, (Rgb{100, 178, 152}));
    EXPECT_EQ(pass(multiply, added), (Rgb{100, 0, 0}));
}

// Settings whose products or sums leave the 32-bit range wrap modulo 2^32 before the division.
TEST(ChannelRules, WrapAroundNearTheLimits) {
    EXPECT_EQ(multiplyChannel(8421504, 255), 8421504);
    EXPECT_EQ(multiplyChannel(8421505, 255), -8421504);  // 2147483775 wraps to -2147483521
    EXPECT_EQ(multiplyChannel(INT32_MAX, 2), 0);         // -2 / 255
    EXPECT_EQ(multiplyChannel(INT32_MIN, 1), -8421505);  // -8421504.502
    EXPECT_EQ(multiplyChannel(INT32_MIN, 2), 0);         // 2^32 wraps to 0
    EXPECT_EQ(multiplyChannel(INT32_MIN, 255), -8421505);

    EXPECT_EQ(additiveChannel(0, 21474836, 0), 21474836);
    EXPECT_EQ(additiveChannel(0, 21474837, 0), -21474836);    // -2147483596 / 100
    EXPECT_EQ(additiveChannel(INT32_MIN, 1, 1), 1);           // both products wrap, and their sum
    EXPECT_EQ(additiveChannel(INT32_MAX, 0, 255), 21474834);  // 2147483393 / 100
    EXPECT_EQ(additiveChannel(-2147483548, INT32_MAX, 0), -21474836);  // 100 - tt wraps

    // INT32_MIN × 255 wraps to INT32_MIN and gives -8421505; INT32_MAX × 255 wraps to 2147483393,
    // whose quotient caps at 255; INT32_MAX × 2 wraps to -2 and rounds to 0.
    const ChannelTables tables = multiplyTables(multiplySettings(INT32_MIN, INT32_MAX, -1));
    EXPECT_EQ(tables.red[255], -8421505);
    EXPECT_EQ(tables.green[255], 255);
    EXPECT_EQ(tables.green[2], 0);
    EXPECT_EQ(tables.blue[255], -1);
}

}  // namespace
}  // namespace recolor
