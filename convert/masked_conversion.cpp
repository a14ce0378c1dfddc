/*
 * Builds look-up tables for converting pixels whose channels sit at masked bit positions, indexed
 * by eight bits read from each channel. The constructor keeps each channel's mask and a shift that
 * lands on the top eight bits of its span. When every table result is a byte, it stores each
 * converted channel already placed in its bits. Otherwise it stores packed shares for a sum that
 * may spill, plus placement tables, and encodedSum resolves such a sum and places its three
 * channels.
 */
#include "convert/masked_conversion.h"

#include <algorithm>

#include "picture/channel_layout.h"

namespace recolor {
namespace {

// The channel as its 256 possible index values read: the widening of the top eight bits
// of the span (all of a narrower span).
std::array<std::uint8_t, 256> widenedByIndex(const MaskChannel& channel) {
    // For a 10-bit channel, 2 bits are dropped, so index i stands for the stored value i << 2.
    const int dropped = std::max(0, channel.width - 8);
    std::array<std::uint8_t, 256> widened{};
    for (std::uint32_t index = 0; index < 256; ++index) {
        widened[index] = widenChannel(index << dropped, channel.width);
    }
    return widened;
}

}  // namespace

MaskedConversion::MaskedConversion(const Picture& picture, const ChannelTables& tables) {
    const ChannelLayout layout = ChannelLayout::of(picture.format());
    const MaskChannel& red = layout.red;
    const MaskChannel& green = layout.green;
    const MaskChannel& blue = layout.blue;
    const auto channelOf = [](const MaskChannel& c) {
        return Channel{c.mask, c.shift + std::max(0, c.width - 8)};
    };
    red_ = channelOf(red);
    green_ = channelOf(green);
    blue_ = channelOf(blue);
    unusedBits_ = layout.unusedBits;
    bytewise_ = staysWithinBytes(tables);

    const auto redWidened = widenedByIndex(red);
    const auto greenWidened = widenedByIndex(green);
    const auto blueWidened = widenedByIndex(blue);
    for (std::uint32_t i = 0; i < 256; ++i) {
        const std::int32_t r = tables.red[redWidened[i]];
        const std::int32_t g = tables.green[greenWidened[i]];
        const std::int32_t b = tables.blue[blueWidened[i]];
        // Results within 0..255 convert channel by channel; otherwise the channels must first be
        // summed and resolved as a write would.
        if (bytewise_) {
            redOut_[i] = placeChannel(static_cast<std::uint8_t>(r), red);
            greenOut_[i] = placeChannel(static_cast<std::uint8_t>(g), green);
            blueOut_[i] = placeChannel(static_cast<std::uint8_t>(b), blue);
        } else {
            redShare_[i] = static_cast<std::uint32_t>(packChannels(r, 0, 0));
            greenShare_[i] = static_cast<std::uint32_t>(packChannels(0, g, 0));
            blueShare_[i] = static_cast<std::uint32_t>(packChannels(0, 0, b));
            const auto value = static_cast<std::uint8_t>(i);
            redPlace_[i] = placeChannel(value, red);
            greenPlace_[i] = placeChannel(value, green);
            bluePlace_[i] = placeChannel(value, blue);
        }
    }
}

std::uint32_t MaskedConversion::encodedSum(std::uint32_t sum) const {
    const Rgb colour = resolveColour(static_cast<ColourValue>(sum));
    // Only the three channel placements are combined here.
    return redPlace_[colour.red] | greenPlace_[colour.green] | bluePlace_[colour.blue];
}

}  // namespace recolor
