/*
 * Turns stored rows into 0xFFRRGGBB words by calling a routine that the constructor chooses from
 * the depth and from whether masks are given. Indexed depths look each index up in a 256-word
 * palette built at construction. Masked depths go through the channel layout, and plain 24 and 32
 * bits use the stored bytes directly. The ranged convert clips the request to the row before it
 * calls the routine.
 */
#include "picture/row_converter.h"

#include <algorithm>

#include "picture/little_endian.h"
#include "picture/pixel_codec.h"

namespace recolor {
namespace {

constexpr std::uint32_t kOpaque = 0xFF000000u;

std::uint32_t argb(Rgb colour) {
    return kOpaque | static_cast<std::uint32_t>(colour.red) << 16 |
           static_cast<std::uint32_t>(colour.green) << 8 | colour.blue;
}

}  // namespace

RowConverter::RowConverter(const Picture& picture) : width_(picture.width()) {
    const int bits = picture.bitsPerPixel();
    if (bits <= 8) {
        // Only the entries a stored index can name: the converter is made once a row.
        std::fill_n(palette_.begin(), std::size_t{1} << bits, kOpaque);
        // Every index the depth allows was first set to 0xFF000000, opaque black, so an index
        // beyond the reachable entries reads as black.
        const auto& table = picture.colourTable();
        const std::size_t count = reachableEntries(picture);
        for (std::size_t i = 0; i < count; ++i) {
            palette_[i] = argb({table[i].red, table[i].green, table[i].blue});
        }
        routine_ = bits == 1 ? &indexedRow<1> : bits == 4 ? &indexedRow<4> : &indexedRow<8>;
        return;
    }
    channels_ = ChannelLayout::of(picture.format());
    // A 16-bit picture always takes the masked routine; a 32-bit one does so only when it has
    // masks.
    if (bits == 16) {
        routine_ = &maskedRow16;
    } else if (bits == 24) {
        routine_ = &plainRow24;
    } else {
        routine_ = picture.format().masks ? &maskedRow32 : &plainRow32;
    }
}

std::uint32_t RowConverter::maskedToArgb(std::uint32_t stored) const {
    return argb({readChannel(stored, channels_.red), readChannel(stored, channels_.green),
                 readChannel(stored, channels_.blue)});
}

void RowConverter::convert(const std::uint8_t* row, std::int32_t first, std::int32_t count,
                           std::uint32_t* out) const {
    // The sums are 64-bit so first + count cannot overflow: width 100, first -5, count 10 gives
    // columns [0, 5), written from out[0]; a negative count writes nothing.
    const std::int64_t begin = std::max<std::int64_t>(first, 0);
    const std::int64_t end =
        std::min<std::int64_t>(std::int64_t{first} + std::max(count, 0), width_);
    if (begin >= end) return;
    routine_(*this, row, static_cast<std::int32_t>(begin), static_cast<std::int32_t>(end), out);
}

template <int Bits>
void RowConverter::indexedRow(const RowConverter& self, const std::uint8_t* row, std::int32_t begin,
                              std::int32_t end, std::uint32_t* out) {
    constexpr int kPerByte = 8 / Bits;
    constexpr unsigned kIndexMask = (1u << Bits) - 1;
    for (std::int32_t x = begin; x < end; ++x) {
        // Bits 4, x = 3 gives shift 8 - 4 * 2 = 0, the low nibble of byte 1; Bits 1, x = 10 gives
        // shift 5 in byte 1.
        const int shift = 8 - Bits * (x % kPerByte + 1);
        *out++ = self.palette_[(row[x / kPerByte] >> shift) & kIndexMask];
    }
}

void RowConverter::maskedRow16(const RowConverter& self, const std::uint8_t* row,
                               std::int32_t begin, std::int32_t end, std::uint32_t* out) {
    for (std::int32_t x = begin; x < end; ++x) {
        *out++ = self.maskedToArgb(loadLittle16(row + 2 * std::size_t(x)));
    }
}

void RowConverter::maskedRow32(const RowConverter& self, const std::uint8_t* row,
                               std::int32_t begin, std::int32_t end, std::uint32_t* out) {
    for (std::int32_t x = begin; x < end; ++x) {
        *out++ = self.maskedToArgb(loadLittle32(row + 4 * std::size_t(x)));
    }
}

void RowConverter::plainRow24(const RowConverter&, const std::uint8_t* row, std::int32_t begin,
                              std::int32_t end, std::uint32_t* out) {
    // Bytes stored blue, green, red load as 0xRRGGBB, so only the opaque top byte is added.
    for (std::int32_t x = begin; x < end; ++x) {
        *out++ = kOpaque | loadLittle24(row + 3 * std::size_t(x));
    }
}

void RowConverter::plainRow32(const RowConverter&, const std::uint8_t* row, std::int32_t begin,
                              std::int32_t end, std::uint32_t* out) {
    // The fourth byte is masked off, so neither opacity nor unused bits reach the painted word.
    for (std::int32_t x = begin; x < end; ++x) {
        *out++ = kOpaque | (loadLittle32(row + 4 * std::size_t(x)) & 0xFFFFFFu);
    }
}

}  // namespace recolor
