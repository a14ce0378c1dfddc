#pragma once

#include <bit>
#include <cstdint>

#include "picture/picture.h"

// Where the colour channels lie in a stored pixel of more than 8 bits, and how a channel of
// any width becomes 8 bits and back. The row codec, the row converter and the masked
// conversion all read pixels through this one description.
namespace recolor {

// One colour channel of a masked pixel: its mask, its lowest bit and how many bits it spans.
struct MaskChannel {
    std::uint32_t mask = 0;
    int shift = 0;
    int width = 0;
};

constexpr MaskChannel describeMask(std::uint32_t mask) {
    if (mask == 0) {
        return {};
    }
    const int shift = std::countr_zero(mask);
    return {mask, shift, static_cast<int>(std::bit_width(mask >> shift))};
}

// A channel of `width` bits widened to 8 by repeating its bits, so that the largest value
// becomes 255; a wider channel keeps its top 8 bits and a channel of no bits reads as 0.
constexpr std::uint8_t widenChannel(std::uint32_t value, int width) {
    if (width <= 0) {
        return 0;
    }
    if (width >= 8) {
        return static_cast<std::uint8_t>(value >> (width - 8));
    }
    std::uint32_t result = 0;
    for (int shift = 8 - width; shift > -width; shift -= width) {
        result |= shift >= 0 ? value << shift : value >> -shift;
    }
    return static_cast<std::uint8_t>(result);
}

// A sample of 1 to 16 bits scaled to 8, rounded to the nearest value: round(v * 255 / max).
// With max odd there are no ties; 16-bit v becomes round(v / 257).
constexpr std::uint8_t nearest8Bits(std::uint32_t value, unsigned bits) {
    const std::uint32_t largest = (1u << bits) - 1;
    return static_cast<std::uint8_t>((value * 510 + largest) / (2 * largest));
}

// An 8-bit channel scaled to `width` bits, rounded to the nearest value.
constexpr std::uint32_t narrowChannel(std::uint8_t value, int width) {
    if (width <= 0) {
        return 0;
    }
    const std::uint64_t largest = (std::uint64_t{1} << width) - 1;
    return static_cast<std::uint32_t>((value * largest + 127) / 255);
}

// The channel of a stored value, as 8 bits.
constexpr std::uint8_t readChannel(std::uint32_t stored, const MaskChannel& channel) {
    return widenChannel((stored & channel.mask) >> channel.shift, channel.width);
}

// An 8-bit channel value as its bits of a stored value.
constexpr std::uint32_t placeChannel(std::uint8_t value, const MaskChannel& channel) {
    return (narrowChannel(value, channel.width) << channel.shift) & channel.mask;
}

// The masks a pixel of more than 8 bits is read with: its own, or the fixed layout of its depth.
ChannelMasks effectiveMasks(const PixelFormat& format);

// The three channels of a pixel format of more than 8 bits, and the bits of a stored value
// that none of them uses (kept as they are when a pixel is rewritten).
struct ChannelLayout {
    MaskChannel red, green, blue;
    std::uint32_t unusedBits = 0;

    static ChannelLayout of(const PixelFormat& format);
};

}  // namespace recolor
