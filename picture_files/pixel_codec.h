#pragma once

#include <array>
#include <bit>
#include <cstdint>

#include "picture_files/picture.h"

namespace recolor {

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

// An 8-bit channel scaled to `width` bits, rounded to the nearest value.
constexpr std::uint32_t narrowChannel(std::uint8_t value, int width) {
    if (width <= 0) {
        return 0;
    }
    const std::uint64_t largest = (std::uint64_t{1} << width) - 1;
    return static_cast<std::uint32_t>((value * largest + 127) / 255);
}

// The masks a pixel of more than 8 bits is read with: its own, or the fixed layout of its depth.
ChannelMasks effectiveMasks(const PixelFormat& format);

// Turns stored rows of one picture into 0xFFRRGGBB words. The routine for the picture's
// format is chosen once, when the converter is made, so a row costs no per-pixel dispatch.
class RowConverter {
  public:
    explicit RowConverter(const Picture& picture);

    // The whole row, width() words.
    void convert(const std::uint8_t* row, std::uint32_t* out) const {
        routine_(*this, row, 0, width_, out);
    }
    // The `count` columns from `first` on, cut to the row: one word for each column of the
    // picture in that range.
    void convert(const std::uint8_t* row, std::int32_t first, std::int32_t count,
                 std::uint32_t* out) const;

  private:
    // Converts the columns [begin, end), which lie within the row.
    using Routine = void (*)(const RowConverter&, const std::uint8_t*, std::int32_t begin,
                             std::int32_t end, std::uint32_t*);

    template <int Bits>
    static void indexedRow(const RowConverter& self, const std::uint8_t* row, std::int32_t begin,
                           std::int32_t end, std::uint32_t* out);
    static void maskedRow16(const RowConverter& self, const std::uint8_t* row, std::int32_t begin,
                            std::int32_t end, std::uint32_t* out);
    static void maskedRow32(const RowConverter& self, const std::uint8_t* row, std::int32_t begin,
                            std::int32_t end, std::uint32_t* out);
    static void plainRow24(const RowConverter& self, const std::uint8_t* row, std::int32_t begin,
                           std::int32_t end, std::uint32_t* out);
    static void plainRow32(const RowConverter& self, const std::uint8_t* row, std::int32_t begin,
                           std::int32_t end, std::uint32_t* out);

    std::uint32_t maskedToArgb(std::uint32_t stored) const;

    std::int32_t width_ = 0;
    Routine routine_ = nullptr;
    // Every index a stored pixel can hold has an entry, so no index reads past the table.
    std::array<std::uint32_t, 256> palette_{};
    MaskChannel red_, green_, blue_;
};

}  // namespace recolor
