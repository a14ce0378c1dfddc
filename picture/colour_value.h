#pragma once

#include <cstdint>

namespace recolor {

// A colour as the window and the conversions speak of it: red + green * 256 + blue * 65536,
// red in the lowest byte. Arithmetic on it wraps like a signed 32-bit integer.
using ColourValue = std::int32_t;

struct Rgb {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

constexpr ColourValue packColour(Rgb c) {
    return static_cast<ColourValue>(c.red | (c.green << 8) | (c.blue << 16));
}

// The channels packed without masking, wrapping modulo 2^32, so that a channel outside
// 0..255 spills into its neighbours.
constexpr ColourValue packChannels(std::int32_t red, std::int32_t green, std::int32_t blue) {
    const std::uint32_t sum = static_cast<std::uint32_t>(red) +
                              (static_cast<std::uint32_t>(green) << 8) +
                              (static_cast<std::uint32_t>(blue) << 16);
    return static_cast<ColourValue>(sum);
}

// What a colour value looks like on screen and in a pixel: 0..16777215 is that RGB colour,
// a larger value keeps its low 24 bits, and a negative value names a system colour by its
// low byte (an index beyond our table is black).
Rgb resolveColour(ColourValue value);

}  // namespace recolor
