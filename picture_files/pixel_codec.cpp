/*
 * Translates between one picture's stored pixel values and colours, by two routes. Depths of 8
 * bits or fewer hold colour-table indices, and deeper pixels are split into channels by their
 * masks, whether the picture's own or the fixed layout from effectiveMasks. PixelCodec works one
 * pixel at a time: load and store move a value in or out of a row, and decode and encode map it to
 * or from an Rgb. It keeps a pointer to the picture and reads its colour table on each call, so
 * the picture must outlive it. RowConverter turns whole rows into 0xFFRRGGBB words with a routine
 * fixed at construction.
 */
#include "picture_files/pixel_codec.h"

#include <algorithm>

namespace recolor {
namespace {

// Every word handed out for painting gets this alpha byte, whatever the stored pixel holds.
constexpr std::uint32_t kOpaque = 0xFF000000u;

// Little-endian: the first byte is the lowest, so the bytes 34 12 load as 0x1234.
std::uint32_t loadLittle16(const std::uint8_t* bytes) {
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8;
}

std::uint32_t loadLittle24(const std::uint8_t* bytes) {
    return loadLittle16(bytes) | static_cast<std::uint32_t>(bytes[2]) << 16;
}

std::uint32_t loadLittle32(const std::uint8_t* bytes) {
    return loadLittle24(bytes) | static_cast<std::uint32_t>(bytes[3]) << 24;
}

// Only the low `count` bytes are written; for value 0x123456 and count 2 the bytes are 56 34 and
// the 0x12 is dropped.
void storeLittle(std::uint8_t* bytes, std::uint32_t value, int count) {
    for (int i = 0; i < count; ++i) {
        bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

// For mask 0x7C00 (shift 10, width 5) and stored 0x7FFF, the channel is 31, which widens to 255.
std::uint8_t readChannel(std::uint32_t stored, const MaskChannel& channel) {
    return widenChannel((stored & channel.mask) >> channel.shift, channel.width);
}

// Masking after the shift keeps a value from spilling into a neighbouring channel; 255 at width 5
// becomes 31, and 31 << 10 gives 0x7C00.
std::uint32_t writeChannel(std::uint8_t value, const MaskChannel& channel) {
    return (narrowChannel(value, channel.width) << channel.shift) & channel.mask;
}

std::uint32_t argb(Rgb colour) {
    return kOpaque | static_cast<std::uint32_t>(colour.red) << 16 |
           static_cast<std::uint32_t>(colour.green) << 8 | colour.blue;
}

// At most 3 * 255 * 255 = 195075, well within an int.
int squaredDistance(Rgb a, const TableEntry& b) {
    const int red = a.red - b.red;
    const int green = a.green - b.green;
    const int blue = a.blue - b.blue;
    return red * red + green * green + blue * blue;
}

// Table entries a stored index can reach: a table longer than the depth allows has entries
// no pixel can name.
std::size_t reachableEntries(const Picture& picture) {
    // A 4-bit picture with 20 table entries gives 16. The shift is only reached for depths of 8
    // bits or fewer.
    return std::min(picture.colourTable().size(), std::size_t{1} << picture.bitsPerPixel());
}

}  // namespace

ChannelMasks effectiveMasks(const PixelFormat& format) {
    if (format.masks) {
        return *format.masks;
    }
    // A 16-bit pixel without masks is 5-5-5 with its top bit unused.
    if (format.bitsPerPixel == 16) {
        return {0x7C00, 0x03E0, 0x001F};
    }
    return {0xFF0000, 0xFF00, 0xFF};
}

// ---- PixelCodec ----

PixelCodec::PixelCodec(const Picture& picture)
    : picture_(&picture), bitsPerPixel_(picture.bitsPerPixel()) {
    // Indexed depths need no channel layout; decode and encode go through the table.
    if (bitsPerPixel_ <= 8) {
        return;
    }
    // A 16-bit pixel always goes through the masks, even when the file gave none.
    plainRgb_ = !picture.format().masks && bitsPerPixel_ != 16;
    const ChannelMasks masks = effectiveMasks(picture.format());
    red_ = describeMask(masks.red);
    green_ = describeMask(masks.green);
    blue_ = describeMask(masks.blue);
    // Shifting a 32-bit value by 32 is undefined, so a 32-bit pixel takes the full mask directly.
    const std::uint32_t pixelBits =
        bitsPerPixel_ >= 32 ? 0xFFFFFFFFu : (std::uint32_t{1} << bitsPerPixel_) - 1;
    // A plain 32-bit pixel leaves 0xFF000000 unused, and a 5-5-5 pixel leaves 0x8000. Mask bits
    // above the pixel's width are dropped by the AND.
    unusedBits_ = pixelBits & ~(masks.red | masks.green | masks.blue);
}

// x is not checked; the caller keeps it within the row.
std::uint32_t PixelCodec::load(const std::uint8_t* row, std::int32_t x) const {
    const auto ux = static_cast<std::uint32_t>(x);
    switch (bitsPerPixel_) {
        case 1:
            // The leftmost pixel sits in the highest bit: x = 10 reads byte 1, shifted right by 5.
            return (row[ux >> 3] >> (7 - (ux & 7))) & 1u;
        case 4:
            // An even x sits in the high nibble.
            return (row[ux >> 1] >> ((ux & 1) ? 0 : 4)) & 0xFu;
        case 8:
            return row[ux];
        case 16:
            return loadLittle16(row + std::size_t{2} * ux);
        case 24:
            return loadLittle24(row + std::size_t{3} * ux);
        default:
            return loadLittle32(row + 4 * std::size_t{ux});
    }
}

void PixelCodec::store(std::uint8_t* row, std::int32_t x, std::uint32_t stored) const {
    const auto ux = static_cast<std::uint32_t>(x);
    switch (bitsPerPixel_) {
        case 1: {
            // Read-modify-write, so the other seven pixels in the byte keep their values.
            const auto bit = static_cast<std::uint8_t>(0x80u >> (ux & 7));
            row[ux >> 3] =
                static_cast<std::uint8_t>((row[ux >> 3] & ~bit) | ((stored & 1u) ? bit : 0));
            return;
        }
        case 4: {
            // For x = 3 the shift is 0 and the kept bits are 0xF0.
            const int shift = (ux & 1) ? 0 : 4;
            const auto keep = static_cast<std::uint8_t>(~(0xFu << shift));
            row[ux >> 1] =
                static_cast<std::uint8_t>((row[ux >> 1] & keep) | ((stored & 0xFu) << shift));
            return;
        }
        case 8:
            row[ux] = static_cast<std::uint8_t>(stored);
            return;
        case 16:
            storeLittle(row + std::size_t{2} * ux, stored, 2);
            return;
        case 24:
            storeLittle(row + std::size_t{3} * ux, stored, 3);
            return;
        default:
            storeLittle(row + 4 * std::size_t{ux}, stored, 4);
            return;
    }
}

Rgb PixelCodec::decode(std::uint32_t stored) const {
    if (bitsPerPixel_ <= 8) {
        const auto& table = picture_->colourTable();
        // An index with no table entry decodes to a default Rgb rather than reading past the
        // table.
        if (stored >= table.size()) {
            return {};
        }
        const TableEntry& entry = table[stored];
        return {entry.red, entry.green, entry.blue};
    }
    if (plainRgb_) {
        return {static_cast<std::uint8_t>(stored >> 16), static_cast<std::uint8_t>(stored >> 8),
                static_cast<std::uint8_t>(stored)};
    }
    return {readChannel(stored, red_), readChannel(stored, green_), readChannel(stored, blue_)};
}

std::uint32_t PixelCodec::encode(Rgb colour, std::uint32_t previous) const {
    if (bitsPerPixel_ <= 8) {
        return nearestTableIndex(colour);
    }
    // Bits outside every channel, such as the fourth byte of a 32-bit pixel, survive the encode.
    const std::uint32_t kept = previous & unusedBits_;
    if (plainRgb_) {
        return kept | static_cast<std::uint32_t>(colour.red) << 16 |
               static_cast<std::uint32_t>(colour.green) << 8 | colour.blue;
    }
    return kept | writeChannel(colour.red, red_) | writeChannel(colour.green, green_) |
           writeChannel(colour.blue, blue_);
}

// On a tie the strict < keeps the earlier entry. For (10,10,10) against (0,0,0) and (20,20,20),
// both distances are 300, so index 0 wins. An exact match ends the search, and an empty table
// gives 0.
std::uint32_t PixelCodec::nearestTableIndex(Rgb colour) const {
    const auto& table = picture_->colourTable();
    const std::size_t count = reachableEntries(*picture_);
    std::uint32_t best = 0;
    int bestDistance = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const int distance = squaredDistance(colour, table[i]);
        if (i == 0 || distance < bestDistance) {
            best = static_cast<std::uint32_t>(i);
            bestDistance = distance;
            if (distance == 0) {
                break;
            }
        }
    }
    return best;
}

// ---- RowConverter ----

RowConverter::RowConverter(const Picture& picture) : width_(picture.width()) {
    const int bits = picture.bitsPerPixel();
    if (bits <= 8) {
        // Only the entries a stored index can name: the converter is made once a row.
        std::fill_n(palette_.begin(), std::size_t{1} << bits, kOpaque);
        const auto& table = picture.colourTable();
        const std::size_t count = reachableEntries(picture);
        for (std::size_t i = 0; i < count; ++i) {
            palette_[i] = argb({table[i].red, table[i].green, table[i].blue});
        }
        // Any indexed depth other than 1 or 4 uses the 8-bit routine.
        routine_ = bits == 1 ? &indexedRow<1> : bits == 4 ? &indexedRow<4> : &indexedRow<8>;
        return;
    }
    const ChannelMasks masks = effectiveMasks(picture.format());
    red_ = describeMask(masks.red);
    green_ = describeMask(masks.green);
    blue_ = describeMask(masks.blue);
    if (bits == 16) {
        routine_ = &maskedRow16;
    } else if (bits == 24) {
        routine_ = &plainRow24;
    } else {
        // Without masks, a 32-bit pixel's fourth byte is simply dropped, as plainRow32 shows.
        routine_ = picture.format().masks ? &maskedRow32 : &plainRow32;
    }
}

std::uint32_t RowConverter::maskedToArgb(std::uint32_t stored) const {
    return argb(
        {readChannel(stored, red_), readChannel(stored, green_), readChannel(stored, blue_)});
}

void RowConverter::convert(const std::uint8_t* row, std::int32_t first, std::int32_t count,
                           std::uint32_t* out) const {
    // With width 100, first -5 and count 10, the range becomes columns 0 to 5, and five words are
    // written. 64-bit sums keep first + count from overflowing.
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
        // With 4 bits and x = 3, the shift is 8 - 4 * (1 + 1) = 0, giving the low nibble of byte
        // 1.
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
    // The file's byte order B, G, R loads as 0xRRGGBB directly, so only the alpha byte is added.
    for (std::int32_t x = begin; x < end; ++x) {
        *out++ = kOpaque | loadLittle24(row + 3 * std::size_t(x));
    }
}

void RowConverter::plainRow32(const RowConverter&, const std::uint8_t* row, std::int32_t begin,
                              std::int32_t end, std::uint32_t* out) {
    // The fourth byte is discarded here, so stray values in it never reach the painted alpha.
    for (std::int32_t x = begin; x < end; ++x) {
        *out++ = kOpaque | (loadLittle32(row + 4 * std::size_t(x)) & 0xFFFFFFu);
    }
}

}  // namespace recolor
