#include "convert/filter_settings.h"

#include <array>
#include <utility>

#include "text/str_to_int.h"

namespace recolor {
namespace {

constexpr std::int32_t kHighestTransparency = 100;

}  // namespace

bool readFilterSettings(const SettingsFieldTexts& fields, FilterSettings& settings) {
    // The transparency comes last, after the overlay colour: a bad field stops the read with
    // the settings before it already stored.
    const std::array<std::pair<const std::u16string*, std::int32_t*>, 7> readOrder{{
        {&fields.multiplyRed, &settings.rr},
        {&fields.multiplyGreen, &settings.gg},
        {&fields.multiplyBlue, &settings.bb},
        {&fields.overlayRed, &settings.rra},
        {&fields.overlayGreen, &settings.gga},
        {&fields.overlayBlue, &settings.bba},
        {&fields.transparency, &settings.tt},
    }};
    for (const auto& [text, setting] : readOrder) *setting = StrToInt(*text);

    if (settings.tt <= kHighestTransparency) return false;
    settings.tt = kHighestTransparency;
    return true;
}

ColourValue multiplyColour(const FilterSettings& settings) {
    return packChannels(settings.rr, settings.gg, settings.bb);
}

ColourValue overlayColour(const FilterSettings& settings) {
    return packChannels(settings.rra, settings.gga, settings.bba);
}

}  // namespace recolor
