// The channel rules round in integers; the tables were built with std::nearbyint of the double
// quotient before, and must come out the same for every dividend a table can hold: a setting
// and a channel wrap in 32 bits, so that is every 32-bit value, for both divisors.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "convert/channel_rules.h"

namespace recolor {
namespace {

constexpr std::int64_t kLowest = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t kHighest = std::numeric_limits<std::int32_t>::max();

std::int32_t roundedInFloatingPoint(std::int32_t dividend, std::int32_t divisor) {
    return static_cast<std::int32_t>(
        std::nearbyint(static_cast<double>(dividend) / static_cast<double>(divisor)));
}

std::int64_t floorDivision(std::int64_t a, std::int64_t b) {
    return a / b - ((a % b != 0 && a < 0) ? 1 : 0);
}

TEST(RoundedQuotient, HalvesGoToTheEvenNeighbourOnBothSidesOfZero) {
    const struct {
        std::int32_t dividend, divisor, quotient;
    } cases[] = {
        {50, 100, 0},
        {150, 100, 2},
        {250, 100, 2},
        {-50, 100, 0},
        {-150, 100, -2},
        {-250, 100, -2},
        {49, 100, 0},
        {51, 100, 1},
        {-51, 100, -1},
        {127, 255, 0},
        {128, 255, 1},
        {-127, 255, 0},
        {-128, 255, -1},
        {0, 255, 0},
        {2147483647, 100, 21474836},
        {-2147483647 - 1, 100, -21474836},
        {-2147483647 - 1, 255, -8421505},
        {2147483647, 255, 8421504},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(roundedQuotient(c.dividend, c.divisor), c.quotient)
            << c.dividend << " / " << c.divisor;
    }
}

// Both roundings are monotone in the dividend: the integer one by its construction, the old
// one because a correctly rounded division by a positive number and nearbyint both are. Two
// monotone functions on the integers agree everywhere once they agree on both sides of every
// place where either could step. The integer rounding steps only at the halves, k * divisor +
// divisor / 2, so the points around every half from the lowest 32-bit value to the highest,
// and the two ends, hold every difference there could be: the whole range, checked in a few
// hundred million calls instead of eight and a half thousand million.
TEST(RoundedQuotient, EqualsTheFloatingPointRoundingForEveryThirtyTwoBitDividend) {
    for (const std::int32_t divisor : {100, 255}) {
        std::int64_t differences = 0;
        const auto check = [&](std::int64_t dividend) {
            if (dividend < kLowest || dividend > kHighest) return;
            const auto value = static_cast<std::int32_t>(dividend);
            if (roundedQuotient(value, divisor) != roundedInFloatingPoint(value, divisor)) {
                if (++differences <= 10) ADD_FAILURE() << value << " / " << divisor;
            }
        };
        check(kLowest);
        check(kHighest);
        const std::int64_t half = divisor / 2;
        for (std::int64_t k = floorDivision(kLowest, divisor) - 1; k <= kHighest / divisor + 1;
             ++k) {
            const std::int64_t centre = k * divisor + half;
            // An even divisor has exact halves, an odd one steps between its two nearest points.
            if (divisor % 2 == 0) check(centre - 1);
            check(centre);
            check(centre + 1);
        }
        EXPECT_EQ(differences, 0) << "divisor " << divisor;
    }
}

}  // namespace
}  // namespace recolor
