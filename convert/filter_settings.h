#pragma once

#include <cstdint>
#include <string>

#include "picture/colour_value.h"

namespace recolor {

// The seven numbers that steer the conversions. All zero until the first settings read.
struct FilterSettings {
    std::int32_t rr = 0;  // multiply colour
    std::int32_t gg = 0;
    std::int32_t bb = 0;
    std::int32_t rra = 0;  // overlay colour
    std::int32_t gga = 0;
    std::int32_t bba = 0;
    std::int32_t tt = 0;  // transparency in percent: the picture's own weight in the blend
};

// The texts of the seven fields, as typed.
struct SettingsFieldTexts {
    std::u16string multiplyRed, multiplyGreen, multiplyBlue;  // rr, gg, bb
    std::u16string overlayRed, overlayGreen, overlayBlue;     // rra, gga, bba
    std::u16string transparency;                              // tt
};

// Reads the fields in the order above, the multiply colour, the overlay colour and then the
// transparency (the window's Edit1, Edit2, Edit3, Edit5, Edit6, Edit7, Edit4), storing each
// value before the next field is read; a bad field throws ConvertError and leaves the earlier
// settings new and the rest as they were. On success caps tt at 100 and returns true when the
// cap applied (the transparency field is then to show "100").
bool readFilterSettings(const SettingsFieldTexts& fields, FilterSettings& settings);

// The swatch colours: channels packed with spill, wrapping modulo 2^32.
ColourValue multiplyColour(const FilterSettings& settings);
ColourValue overlayColour(const FilterSettings& settings);

}  // namespace recolor
