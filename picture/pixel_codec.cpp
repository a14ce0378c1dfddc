/*
 * Reads and writes the stored values of one picture's pixels and turns them into colours and back.
 * A caller loads a value from a row, decodes it to an Rgb, encodes a new colour against the old
 * value, and stores the result. Depths of 8 bits or less go through the colour table, and encoding
 * picks the nearest entry a pixel can name. The codec keeps a pointer to the picture, so the
 * picture must outlive it.
 */
#include "picture/pixel_codec.h"

#include <algorithm>

#include "picture/little_endian.h"

namespace recolor {
namespace {

// At most 3 * 255 * 255 = 195075, which fits in an int.
int squaredDistance(Rgb a, const TableEntry& b) {
    const int red = a.red - b.red;
    const int green = a.green - b.green;
    const int blue = a.blue - b.blue;
    return red * red + green * green + blue * blue;
}

}  // namespace

std::size_t reachableEntries(const Picture& picture) {
    // A 4-bit picture with a 20-entry table reaches min(20, 16) = 16 entries.
    return std::min(picture.colourTable().size(), std::size_t{1} << picture.bitsPerPixel());
}

PixelCodec::PixelCodec(const Picture& picture)
    : picture_(&picture), bitsPerPixel_(picture.bitsPerPixel()) {
    // Indexed depths leave plainRgb_ and channels_ at their defaults; decode and encode take the
    // table branch before either is read.
    if (bitsPerPixel_ <= 8) {
        return;
    }
    plainRgb_ = !picture.format().masks && bitsPerPixel_ != 16;
    channels_ = ChannelLayout::of(picture.format());
}

std::uint32_t PixelCodec::load(const std::uint8_t* row, std::int32_t x) const {
    const auto ux = static_cast<std::uint32_t>(x);
    switch (bitsPerPixel_) {
        case 1:
            // The leftmost pixel sits in the high bit: x = 10 reads byte 1 shifted right by 5.
            return (row[ux >> 3] >> (7 - (ux & 7))) & 1u;
        case 4:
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
            const auto bit = static_cast<std::uint8_t>(0x80u >> (ux & 7));
            // The byte is read, masked and rewritten so that the other pixels sharing it keep
            // their values.
            row[ux >> 3] =
                static_cast<std::uint8_t>((row[ux >> 3] & ~bit) | ((stored & 1u) ? bit : 0));
            return;
        }
        case 4: {
            // x = 2 gives shift 4 and keep 0x0F, which replaces the high nibble of byte 1.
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
        // An index past the table decodes to a default Rgb instead of reading beyond the table.
        if (stored >= table.size()) {
            return {};
        }
        const TableEntry& entry = table[stored];
        return {entry.red, entry.green, entry.blue};
    }
    if (plainRgb_) {
        // Bytes stored blue, green, red load as 0xRRGGBB: 0x00112233 gives red 0x11, green 0x22,
        // blue 0x33, and a 32-bit pixel's top byte is dropped.
        return {static_cast<std::uint8_t>(stored >> 16), static_cast<std::uint8_t>(stored >> 8),
                static_cast<std::uint8_t>(stored)};
    }
    return {readChannel(stored, channels_.red), readChannel(stored, channels_.green),
            readChannel(stored, channels_.blue)};
}

std::uint32_t PixelCodec::encode(Rgb colour, std::uint32_t previous) const {
    if (bitsPerPixel_ <= 8) {
        return nearestTableIndex(colour);
    }
    const std::uint32_t kept = previous & channels_.unusedBits;
    if (plainRgb_) {
        return kept | static_cast<std::uint32_t>(colour.red) << 16 |
               static_cast<std::uint32_t>(colour.green) << 8 | colour.blue;
    }
    return kept | placeChannel(colour.red, channels_.red) |
           placeChannel(colour.green, channels_.green) | placeChannel(colour.blue, channels_.blue);
}

std::uint32_t PixelCodec::nearestTableIndex(Rgb colour) const {
    const auto& table = picture_->colourTable();
    const std::size_t count = reachableEntries(*picture_);
    std::uint32_t best = 0;
    int bestDistance = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const int distance = squaredDistance(colour, table[i]);
        // Strict less-than keeps the first of equal distances, and an exact match ends the search
        // early. With no reachable entry the loop does not run and index 0 is returned.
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

}  // namespace recolor
