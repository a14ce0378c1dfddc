#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "convert/channel_rules.h"

namespace recolor {

// Exact 16-bit integer forms of the two rules on one 8-bit channel, so that a byte of a
// plain 24- or 32-bit pixel converts in vector lanes without a table look-up. A pass uses
// them only when they reproduce its tables for all 256 channel values.

// setting * channel / 255 rounded, for 0 <= setting <= 255: the quotient never lies halfway,
// and t = setting * channel + 128 stays within 16 bits.
struct MultiplyForm {
    static constexpr std::uint8_t apply(std::uint8_t channel, std::uint16_t setting,
                                        std::uint16_t /*offset*/) {
        const auto t = static_cast<std::uint16_t>(channel * setting + 128);
        return static_cast<std::uint8_t>((t + (t >> 8)) >> 8);
    }
};

// (channel * factor + constant) / 100 rounded half to even, with `offset` = constant + 49.
// floor((x + 49) / 100) is the quotient rounded down at a half; adding its lowest bit moves
// an odd one up to the even neighbour and leaves every other case where it was.
struct BlendForm {
    // floor(x / 100) as a high-half product and a shift; exact for x below 43699, and x here stays
    // below 25601.
    static constexpr std::uint16_t hundredth(std::uint16_t x) {
        const auto high =
            static_cast<std::uint16_t>((static_cast<std::uint32_t>(x) * 41944u) >> 16);
        return static_cast<std::uint16_t>(high >> 6);
    }
    static constexpr std::uint8_t apply(std::uint8_t channel, std::uint16_t factor,
                                        std::uint16_t offset) {
        const auto x = static_cast<std::uint16_t>(channel * factor + offset);
        const std::uint16_t roundedDown = hundredth(x);
        return static_cast<std::uint8_t>(
            hundredth(static_cast<std::uint16_t>(x + (roundedDown & 1))));
    }
    // A factor of at most 100 and a constant of at most 100 * 255 + 50 keep x + 1 within 16 bits.
    static constexpr std::uint16_t kMaxFactor = 100;
    static constexpr std::uint16_t kMaxConstant = 100 * 255 + 50;
    static constexpr std::uint16_t kOffsetBias = 49;
};

enum class FormKind { Multiply, Blend };

// One channel's parameters: the setting (multiply) or the factor and offset (blend).
struct ChannelForm {
    std::uint16_t factor = 0;
    std::uint16_t offset = 0;
};

// The forms of a whole conversion, in the byte order of a pixel: blue, green, red.
struct ByteForms {
    FormKind kind = FormKind::Multiply;
    std::array<ChannelForm, 3> blueGreenRed{};
};

// The forms that reproduce all three tables exactly, multiply tried first; none when the
// tables leave 0..255 or follow neither form.
std::optional<ByteForms> byteFormsOf(const ChannelTables& tables);

// The parameters that keep a byte as it is (the fourth byte of a 32-bit pixel).
constexpr ChannelForm identityForm(FormKind kind) {
    return kind == FormKind::Multiply ? ChannelForm{255, 0}
                                      : ChannelForm{100, BlendForm::kOffsetBias};
}

}  // namespace recolor
