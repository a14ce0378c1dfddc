#include "convert/channel_rules.h"

#include <algorithm>

namespace recolor {
namespace {

constexpr std::int32_t kCap = 255;
constexpr std::int32_t kMultiplyDivisor = 255;
constexpr std::int32_t kPercent = 100;

// Signed 32-bit arithmetic that wraps, done on unsigned values so that it is defined.
std::int32_t wrappingProduct(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) * static_cast<std::uint32_t>(b));
}
std::int32_t wrappingSum(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}
std::int32_t wrappingDifference(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}

template <typename Rule>
std::array<std::int32_t, 256> cappedTable(Rule rule) {
    std::array<std::int32_t, 256> table{};
    for (std::int32_t channel = 0; channel < 256; ++channel) {
        table[channel] = std::min(rule(channel), kCap);
    }
    return table;
}

}  // namespace

// In integers: mingw's std::nearbyint is an x87 sequence some twenty times slower than
// elsewhere, and a table takes 256 of these. C++ division truncates, so the remainder has the
// dividend's sign; the quotient moves one away from zero when the remainder is more than half
// the divisor, or exactly half and the quotient odd. 64-bit arithmetic keeps twice the
// remainder and INT32_MIN's magnitude in range.
std::int32_t roundedQuotient(std::int32_t dividend, std::int32_t divisor) {
    const std::int64_t quotient = std::int64_t{dividend} / divisor;
    const std::int64_t remainder = std::int64_t{dividend} % divisor;
    const std::int64_t twiceRest = 2 * (remainder < 0 ? -remainder : remainder);
    const bool away = twiceRest > divisor || (twiceRest == divisor && (quotient & 1) != 0);
    const std::int64_t step = !away ? 0 : (dividend < 0 ? -1 : 1);
    return static_cast<std::int32_t>(quotient + step);
}

std::int32_t multiplyChannel(std::int32_t setting, std::int32_t channel) {
    return roundedQuotient(wrappingProduct(setting, channel), kMultiplyDivisor);
}

std::int32_t additiveChannel(std::int32_t tt, std::int32_t overlay, std::int32_t channel) {
    const std::int32_t own = wrappingProduct(channel, tt);
    const std::int32_t overlaid = wrappingProduct(wrappingDifference(kPercent, tt), overlay);
    return roundedQuotient(wrappingSum(own, overlaid), kPercent);
}

ChannelTables multiplyTables(const FilterSettings& s) {
    return {cappedTable([&](std::int32_t c) { return multiplyChannel(s.rr, c); }),
            cappedTable([&](std::int32_t c) { return multiplyChannel(s.gg, c); }),
            cappedTable([&](std::int32_t c) { return multiplyChannel(s.bb, c); })};
}

ChannelTables additiveTables(const FilterSettings& s) {
    return {cappedTable([&](std::int32_t c) { return additiveChannel(s.tt, s.rra, c); }),
            cappedTable([&](std::int32_t c) { return additiveChannel(s.tt, s.gga, c); }),
            cappedTable([&](std::int32_t c) { return additiveChannel(s.tt, s.bba, c); })};
}

bool staysWithinBytes(const ChannelTables& tables) {
    const auto inRange = [](const std::array<std::int32_t, 256>& table) {
        return std::all_of(table.begin(), table.end(),
                           [](std::int32_t v) { return v >= 0 && v <= 255; });
    };
    return inRange(tables.red) && inRange(tables.green) && inRange(tables.blue);
}

}  // namespace recolor
