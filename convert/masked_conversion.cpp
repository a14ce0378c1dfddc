#include "convert/masked_conversion.h"

#include <algorithm>

#include "picture_files/pixel_codec.h"

namespace recolor {
namespace {

// A channel's stored bits placed back into its mask, as a write stores them.
std::uint32_t placed(std::uint8_t value, const MaskChannel& channel) {
    return (narrowChannel(value, channel.width) << channel.shift) & channel.mask;
}

// The channel as its 256 possible index values read: the widening of the top eight bits
// of the span (all of a narrower span).
std::array<std::uint8_t, 256> widenedByIndex(const MaskChannel& channel) {
    const int dropped = std::max(0, channel.width - 8);
    std::array<std::uint8_t, 256> widened{};
    for (std::uint32_t index = 0; index < 256; ++index) {
        widened[index] = widenChannel(index << dropped, channel.width);
    }
    return widened;
}

bool withinBytes(const std::array<std::int32_t, 256>& table) {
    return std::all_of(table.begin(), table.end(),
                       [](std::int32_t v) { return v >= 0 && v <= 255; });
}

}  // namespace

MaskedConversion::MaskedConversion(const Picture& picture, const ChannelTables& tables) {
    const ChannelMasks masks = effectiveMasks(picture.format());
    const MaskChannel red = describeMask(masks.red);
    const MaskChannel green = describeMask(masks.green);
    const MaskChannel blue = describeMask(masks.blue);
    const auto channelOf = [](const MaskChannel& c) {
        return Channel{c.mask, c.shift + std::max(0, c.width - 8)};
    };
    red_ = channelOf(red);
    green_ = channelOf(green);
    blue_ = channelOf(blue);
    const std::uint32_t pixelBits = picture.bitsPerPixel() >= 32
                                        ? 0xFFFFFFFFu
                                        : (std::uint32_t{1} << picture.bitsPerPixel()) - 1;
    unusedBits_ = pixelBits & ~(masks.red | masks.green | masks.blue);
    bytewise_ = withinBytes(tables.red) && withinBytes(tables.green) && withinBytes(tables.blue);

    const auto redWidened = widenedByIndex(red);
    const auto greenWidened = widenedByIndex(green);
    const auto blueWidened = widenedByIndex(blue);
    for (std::uint32_t i = 0; i < 256; ++i) {
        const std::int32_t r = tables.red[redWidened[i]];
        const std::int32_t g = tables.green[greenWidened[i]];
        const std::int32_t b = tables.blue[blueWidened[i]];
        if (bytewise_) {
            redOut_[i] = placed(static_cast<std::uint8_t>(r), red);
            greenOut_[i] = placed(static_cast<std::uint8_t>(g), green);
            blueOut_[i] = placed(static_cast<std::uint8_t>(b), blue);
        } else {
            redShare_[i] = static_cast<std::uint32_t>(packChannels(r, 0, 0));
            greenShare_[i] = static_cast<std::uint32_t>(packChannels(0, g, 0));
            blueShare_[i] = static_cast<std::uint32_t>(packChannels(0, 0, b));
            const auto value = static_cast<std::uint8_t>(i);
            redPlace_[i] = placed(value, red);
            greenPlace_[i] = placed(value, green);
            bluePlace_[i] = placed(value, blue);
        }
    }
}

std::uint32_t MaskedConversion::encodedSum(std::uint32_t sum) const {
    const Rgb colour = resolveColour(static_cast<ColourValue>(sum));
    return redPlace_[colour.red] | greenPlace_[colour.green] | bluePlace_[colour.blue];
}

}  // namespace recolor
