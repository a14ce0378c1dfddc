#include "picture/colour_value.h"

#include <array>

namespace recolor {
namespace {

// Our system colours, by index: a light desktop theme in the classic order
// (scroll bar, background, active caption, ..., menu bar).
constexpr std::array<Rgb, 31> kSystemColours{{
    {200, 200, 200},  // 0 scroll bar
    {58, 110, 165},   // 1 desktop background
    {0, 84, 227},     // 2 active caption
    {122, 150, 223},  // 3 inactive caption
    {240, 240, 240},  // 4 menu
    {255, 255, 255},  // 5 window
    {100, 100, 100},  // 6 window frame
    {0, 0, 0},        // 7 menu text
    {0, 0, 0},        // 8 window text
    {255, 255, 255},  // 9 caption text
    {180, 180, 180},  // 10 active border
    {244, 247, 252},  // 11 inactive border
    {171, 171, 171},  // 12 application workspace
    {0, 120, 215},    // 13 highlight
    {255, 255, 255},  // 14 highlight text
    {240, 240, 240},  // 15 button face
    {160, 160, 160},  // 16 button shadow
    {109, 109, 109},  // 17 grey text
    {0, 0, 0},        // 18 button text
    {0, 0, 0},        // 19 inactive caption text
    {255, 255, 255},  // 20 button highlight
    {105, 105, 105},  // 21 3D dark shadow
    {227, 227, 227},  // 22 3D light
    {0, 0, 0},        // 23 info text
    {255, 255, 225},  // 24 info background
    {0, 0, 0},        // 25 (unused)
    {0, 102, 204},    // 26 hot light
    {185, 209, 234},  // 27 gradient active caption
    {215, 228, 242},  // 28 gradient inactive caption
    {51, 153, 255},   // 29 menu highlight
    {240, 240, 240},  // 30 menu bar
}};

}  // namespace

Rgb resolveColour(ColourValue value) {
    const auto bits = static_cast<std::uint32_t>(value);
    if (value < 0) {
        const std::uint32_t index = bits & 0xFFu;
        return index < kSystemColours.size() ? kSystemColours[index] : Rgb{};
    }
    return Rgb{static_cast<std::uint8_t>(bits), static_cast<std::uint8_t>(bits >> 8),
               static_cast<std::uint8_t>(bits >> 16)};
}

}  // namespace recolor
