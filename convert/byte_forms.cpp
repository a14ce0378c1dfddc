/*
 * Finds exact 16-bit integer parameters that reproduce three 256-entry channel tables, for the
 * vector path of a conversion pass. byteFormsOf first tries the multiply form on every channel,
 * then the blend form. Each per-channel search derives candidate parameters from the first and
 * last table entries, and reproduces() checks each candidate against all 256 entries. The result
 * is therefore exact or none, never an approximation.
 */
#include "convert/byte_forms.h"

#include <algorithm>

namespace recolor {
namespace {

using Table = std::array<std::int32_t, 256>;

template <typename Form>
bool reproduces(const Table& table, ChannelForm form) {
    // Every channel value is compared, so one differing entry rejects the form; the bounds only
    // narrow the search and never stand in for this check.
    for (std::uint32_t channel = 0; channel < 256; ++channel) {
        if (Form::apply(static_cast<std::uint8_t>(channel), form.factor, form.offset) !=
            table[channel]) {
            return false;
        }
    }
    return true;
}

// Under the multiply rule the last entry is the setting itself.
std::optional<ChannelForm> multiplyFormOf(const Table& table) {
    // A last entry outside 0..255 cannot be a setting of the 16-bit form.
    if (table[255] < 0 || table[255] > 255) return std::nullopt;
    const ChannelForm form{static_cast<std::uint16_t>(table[255]), 0};
    if (!reproduces<MultiplyForm>(table, form)) return std::nullopt;
    return form;
}

// The first entry pins the constant to within 50 of 100 * table[0], and the last pins
// 255 * factor + constant to within 50 of 100 * table[255], which leaves at most two factors
// for each constant to try.
std::optional<ChannelForm> blendFormOf(const Table& table) {
    const std::int32_t first = table[0];
    const std::int32_t last = table[255];
    if (first < 0 || first > 255 || last < first || last > 255) return std::nullopt;
    const std::int32_t lowestConstant = std::max(0, 100 * first - 50);
    const std::int32_t highestConstant =
        std::min<std::int32_t>(BlendForm::kMaxConstant, 100 * first + 50);
    for (std::int32_t constant = lowestConstant; constant <= highestConstant; ++constant) {
        // Adding 254 before dividing by 255 rounds the lower bound up; a negative dividend
        // truncates toward zero and is then lifted to 0 by max. For example, with first = 0 and
        // last = 255, constant 0 gives factors from 100 up to min(100, 25550 / 255 = 100), so only
        // factor 100 is tried.
        const std::int32_t lowestFactor = std::max(0, (100 * last - 50 - constant + 254) / 255);
        const std::int32_t highestFactor =
            std::min<std::int32_t>(BlendForm::kMaxFactor, (100 * last + 50 - constant) / 255);
        for (std::int32_t factor = lowestFactor; factor <= highestFactor; ++factor) {
            const ChannelForm form{static_cast<std::uint16_t>(factor),
                                   static_cast<std::uint16_t>(constant + BlendForm::kOffsetBias)};
            if (reproduces<BlendForm>(table, form)) return form;
        }
    }
    return std::nullopt;
}

template <typename FormOf>
std::optional<ByteForms> formsOf(FormKind kind, const ChannelTables& tables, FormOf formOf) {
    const auto blue = formOf(tables.blue);
    const auto green = formOf(tables.green);
    const auto red = formOf(tables.red);
    // A single channel that fits neither form fails the whole kind, because a pass converts all
    // three lanes with one kind.
    if (!blue || !green || !red) return std::nullopt;
    return ByteForms{kind, {*blue, *green, *red}};
}

}  // namespace

std::optional<ByteForms> byteFormsOf(const ChannelTables& tables) {
    if (auto forms = formsOf(FormKind::Multiply, tables, multiplyFormOf)) return forms;
    return formsOf(FormKind::Blend, tables, blendFormOf);
}

}  // namespace recolor
