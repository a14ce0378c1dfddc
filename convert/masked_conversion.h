#pragma once

#include <array>
#include <cstdint>

#include "convert/channel_rules.h"
#include "picture/picture.h"

namespace recolor {

// What a stored 16- or 32-bit value with channel masks becomes, as a write of its converted
// colour would store it, from per-channel pieces made once: a widened channel depends only on
// the top eight bits of its mask's span, so each channel is a table of 256 entries, and a
// value costs three look-ups (six when channels spill into each other).
class MaskedConversion {
  public:
    MaskedConversion(const Picture& picture, const ChannelTables& tables);

    std::uint32_t operator()(std::uint32_t stored) const {
        const std::uint32_t red = indexOf(stored, red_);
        const std::uint32_t green = indexOf(stored, green_);
        const std::uint32_t blue = indexOf(stored, blue_);
        const std::uint32_t kept = stored & unusedBits_;
        if (bytewise_) {
            return kept | redOut_[red] | greenOut_[green] | blueOut_[blue];
        }
        return kept | encodedSum(redShare_[red] + greenShare_[green] + blueShare_[blue]);
    }

  private:
    struct Channel {
        std::uint32_t mask = 0;
        int shift = 0;  // from the stored value to the top eight bits of the mask's span
    };

    static std::uint32_t indexOf(std::uint32_t stored, const Channel& channel) {
        return (stored & channel.mask) >> channel.shift;
    }
    std::uint32_t encodedSum(std::uint32_t sum) const;

    Channel red_, green_, blue_;
    std::uint32_t unusedBits_ = 0;
    bool bytewise_ = false;  // no result leaves 0..255, so channels convert on their own
    // Bytewise: each channel's converted value, already narrowed and placed in its mask.
    std::array<std::uint32_t, 256> redOut_{}, greenOut_{}, blueOut_{};
    // Otherwise: each channel's share of the packed sum, and a colour channel placed back.
    std::array<std::uint32_t, 256> redShare_{}, greenShare_{}, blueShare_{};
    std::array<std::uint32_t, 256> redPlace_{}, greenPlace_{}, bluePlace_{};
};

}  // namespace recolor
