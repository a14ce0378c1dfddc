#pragma once

#include <array>
#include <cstdint>

#include "convert/filter_settings.h"

namespace recolor {

// dividend / divisor (a positive divisor) rounded to the nearest integer, halves to the even
// one: what both rules below round with, the same on every system. The quotient of a 32-bit
// value by 100 or 255 always fits back into 32 bits.
std::int32_t roundedQuotient(std::int32_t dividend, std::int32_t divisor);

// One channel's new value before the cap: setting * channel / 255, rounded half to even,
// the product wrapping in signed 32-bit arithmetic.
std::int32_t multiplyChannel(std::int32_t setting, std::int32_t channel);

// (channel * tt + (100 - tt) * overlay) / 100, rounded half to even, wrapping likewise.
std::int32_t additiveChannel(std::int32_t tt, std::int32_t overlay, std::int32_t channel);

// A channel's result depends on that channel alone, so a conversion is three tables of
// 256 results, already capped at 255 (no lower limit).
struct ChannelTables {
    std::array<std::int32_t, 256> red{};
    std::array<std::int32_t, 256> green{};
    std::array<std::int32_t, 256> blue{};
};

ChannelTables multiplyTables(const FilterSettings& settings);
ChannelTables additiveTables(const FilterSettings& settings);

// Whether every result lies within 0..255: then no channel spills into another, and each
// channel of a pixel converts on its own.
bool staysWithinBytes(const ChannelTables& tables);

}  // namespace recolor
