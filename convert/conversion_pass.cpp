#include "convert/conversion_pass.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "convert/masked_conversion.h"
#include "convert/pass_kernels.h"
#include "picture/little_endian.h"
#include "picture/pixel_codec.h"
#include "picture/pixel_store.h"

namespace recolor {
namespace {

using ByteMap = std::array<std::uint8_t, 256>;
using Spare = std::shared_ptr<PixelStore>;

// The colour a pixel of colour `c` shows after the conversion, as a write would resolve it.
Rgb convertedColour(const ChannelTables& tables, Rgb c) {
    return resolveColour(convertColour(tables, c));
}

ByteMap byteMapOf(const std::array<std::int32_t, 256>& table) {
    ByteMap map{};
    for (std::size_t i = 0; i < map.size(); ++i) map[i] = static_cast<std::uint8_t>(table[i]);
    return map;
}

// The stored pixels of one row, and where its padding begins.
struct RowLayout {
    std::size_t rowBytes = 0;
    std::size_t pixelBytes = 0;  // whole bytes of pixels
    int partialBits = 0;         // pixel bits in the byte after them (1 and 4 bits only)
};

RowLayout rowLayoutOf(const Picture& picture) {
    const std::uint64_t bits = static_cast<std::uint64_t>(picture.width()) *
                               static_cast<std::uint64_t>(picture.bitsPerPixel());
    return {picture.rowBytes(), static_cast<std::size_t>(bits / 8), static_cast<int>(bits % 8)};
}

// Carries a row's padding (the bytes after its last pixel) over into a new store, which
// starts uninitialised; in place there is nothing to do.
void carryPadding(const std::uint8_t* source, std::uint8_t* target, const RowLayout& layout) {
    const std::size_t padding = layout.pixelBytes + (layout.partialBits > 0 ? 1 : 0);
    if (source != target && padding < layout.rowBytes) {
        std::memcpy(target + padding, source + padding, layout.rowBytes - padding);
    }
}

// Stored rows [first, first + count).
struct RowRange {
    std::size_t first = 0;
    std::size_t count = 0;
};

RowRange allRows(const Picture& picture) { return {0, static_cast<std::size_t>(picture.height())}; }

// Walks the rows of a rewrite: `convertRow(source, target)` handles a row's pixels, and the
// padding after them is carried over.
template <typename ConvertRow>
void rewriteRows(Picture& picture, Spare spare, RowRange range, ConvertRow convertRow) {
    const RowLayout layout = rowLayoutOf(picture);
    const Picture::Rewrite rewrite = picture.beginRewrite(std::move(spare));
    if (rewrite.source == nullptr || rewrite.target == nullptr) return;
    for (std::size_t y = range.first; y < range.first + range.count; ++y) {
        const std::uint8_t* source = rewrite.source + y * layout.rowBytes;
        std::uint8_t* target = rewrite.target + y * layout.rowBytes;
        convertRow(source, target);
        carryPadding(source, target, layout);
    }
}

// ---- 24 and 32 bits without masks ----

template <std::size_t Stride>
void convertPlainBytewise(Picture& picture, Spare spare, RowRange range,
                          const ChannelTables& tables) {
    const ByteMap blue = byteMapOf(tables.blue);
    const ByteMap green = byteMapOf(tables.green);
    const ByteMap red = byteMapOf(tables.red);
    const std::size_t width = static_cast<std::size_t>(picture.width());
    rewriteRows(picture, std::move(spare), range,
                [&](const std::uint8_t* source, std::uint8_t* target) {
                    for (std::size_t x = 0; x < width; ++x) {
                        const std::uint8_t* in = source + Stride * x;
                        std::uint8_t* out = target + Stride * x;
                        // All loads before the stores: in place, source and target are the same
                        // bytes.
                        const std::uint8_t b = in[0], g = in[1], r = in[2];
                        out[0] = blue[b];
                        out[1] = green[g];
                        out[2] = red[r];
                        if constexpr (Stride == 4) out[3] = in[3];  // a byte no channel uses
                    }
                });
}

// Each channel's share of the packed sum, so that a pixel's sum is three look-ups and two
// additions that wrap like the signed sum.
struct PackedShares {
    std::array<std::uint32_t, 256> red{}, green{}, blue{};

    explicit PackedShares(const ChannelTables& tables) {
        for (std::size_t i = 0; i < 256; ++i) {
            red[i] = static_cast<std::uint32_t>(packChannels(tables.red[i], 0, 0));
            green[i] = static_cast<std::uint32_t>(packChannels(0, tables.green[i], 0));
            blue[i] = static_cast<std::uint32_t>(packChannels(0, 0, tables.blue[i]));
        }
    }
};

// Channels spill into each other, so each pixel's sum is formed and resolved as a write would.
template <std::size_t Stride>
void convertPlainSpilling(Picture& picture, Spare spare, RowRange range,
                          const ChannelTables& tables) {
    const PackedShares shares(tables);
    const std::size_t width = static_cast<std::size_t>(picture.width());
    rewriteRows(
        picture, std::move(spare), range, [&](const std::uint8_t* source, std::uint8_t* target) {
            for (std::size_t x = 0; x < width; ++x) {
                const std::uint8_t* in = source + Stride * x;
                std::uint8_t* out = target + Stride * x;
                const auto sum = static_cast<ColourValue>(shares.blue[in[0]] + shares.green[in[1]] +
                                                          shares.red[in[2]]);
                const Rgb colour = sum >= 0 ? Rgb{static_cast<std::uint8_t>(sum),
                                                  static_cast<std::uint8_t>(sum >> 8),
                                                  static_cast<std::uint8_t>(sum >> 16)}
                                            : resolveColour(sum);
                out[0] = colour.blue;
                out[1] = colour.green;
                out[2] = colour.red;
                if constexpr (Stride == 4) out[3] = in[3];
            }
        });
}

// The tables as vector arithmetic over whole rows; the padding after the pixels is carried over.
void convertPlainByForms(Picture& picture, Spare spare, RowRange range, const ByteForms& forms) {
    const RowLayout layout = rowLayoutOf(picture);
    const Picture::Rewrite rewrite = picture.beginRewrite(std::move(spare));
    if (rewrite.source == nullptr || rewrite.target == nullptr) return;
    const std::size_t start = range.first * layout.rowBytes;
    convertPlainRows({rewrite.source + start, rewrite.target + start, layout.rowBytes, range.count,
                      layout.pixelBytes, picture.bitsPerPixel() / 8},
                     forms, passInstructionSet());
    for (std::size_t y = range.first; y < range.first + range.count; ++y) {
        const std::size_t row = y * layout.rowBytes;
        carryPadding(rewrite.source + row, rewrite.target + row, layout);
    }
}

template <std::size_t Stride>
void convertPlain(Picture& picture, Spare spare, RowRange range, const ChannelTables& tables) {
    if (const auto forms = byteFormsOf(tables)) {
        convertPlainByForms(picture, std::move(spare), range, *forms);
    } else if (staysWithinBytes(tables)) {
        convertPlainBytewise<Stride>(picture, std::move(spare), range, tables);
    } else {
        convertPlainSpilling<Stride>(picture, std::move(spare), range, tables);
    }
}

// ---- colour tables ----

// What each stored index becomes: its colour converted and matched to the nearest entry.
std::vector<std::uint8_t> indexMapOf(const Picture& picture, const ChannelTables& tables) {
    const PixelCodec codec(picture);
    std::vector<std::uint8_t> map(std::size_t{1} << picture.bitsPerPixel());
    for (std::uint32_t index = 0; index < map.size(); ++index) {
        const Rgb colour = convertedColour(tables, codec.decode(index));
        map[index] = static_cast<std::uint8_t>(codec.encode(colour, index));
    }
    return map;
}

// The index map applied to every pixel packed in a byte, most significant pixel first.
ByteMap packedByteMapOf(const std::vector<std::uint8_t>& indexMap, int bitsPerPixel) {
    const unsigned indexMask = (1u << bitsPerPixel) - 1;
    ByteMap map{};
    for (unsigned byte = 0; byte < 256; ++byte) {
        unsigned result = 0;
        for (int shift = 8 - bitsPerPixel; shift >= 0; shift -= bitsPerPixel) {
            result |= static_cast<unsigned>(indexMap[(byte >> shift) & indexMask]) << shift;
        }
        map[byte] = static_cast<std::uint8_t>(result);
    }
    return map;
}

void convertIndexed(Picture& picture, Spare spare, RowRange range, const ChannelTables& tables) {
    const ByteMap map = packedByteMapOf(indexMapOf(picture, tables), picture.bitsPerPixel());
    const RowLayout layout = rowLayoutOf(picture);
    // The bits after the last pixel of a row belong to no pixel and are kept.
    const auto partialMask = static_cast<std::uint8_t>(0xFFu << (8 - layout.partialBits));
    rewriteRows(
        picture, std::move(spare), range, [&](const std::uint8_t* source, std::uint8_t* target) {
            for (std::size_t i = 0; i < layout.pixelBytes; ++i) target[i] = map[source[i]];
            if (layout.partialBits > 0) {
                const std::uint8_t in = source[layout.pixelBytes];
                target[layout.pixelBytes] =
                    static_cast<std::uint8_t>((map[in] & partialMask) | (in & ~partialMask));
            }
        });
}

// ---- masked and 16-bit pixels ----

void convertSixteenBit(Picture& picture, Spare spare, RowRange range, const ChannelTables& tables) {
    std::vector<std::uint16_t> map(std::size_t{1} << 16);
    {
        const MaskedConversion convert(picture, tables);
        for (std::uint32_t stored = 0; stored < map.size(); ++stored) {
            map[stored] = static_cast<std::uint16_t>(convert(stored));
        }
    }
    const std::size_t width = static_cast<std::size_t>(picture.width());
    rewriteRows(picture, std::move(spare), range,
                [&](const std::uint8_t* source, std::uint8_t* target) {
                    for (std::size_t x = 0; x < width; ++x) {
                        const std::uint16_t converted = map[source[2 * x] | source[2 * x + 1] << 8];
                        target[2 * x] = static_cast<std::uint8_t>(converted);
                        target[2 * x + 1] = static_cast<std::uint8_t>(converted >> 8);
                    }
                });
}

void convertMaskedThirtyTwoBit(Picture& picture, Spare spare, RowRange range,
                               const ChannelTables& tables) {
    const MaskedConversion convert(picture, tables);
    const std::size_t width = static_cast<std::size_t>(picture.width());
    rewriteRows(picture, std::move(spare), range,
                [&](const std::uint8_t* source, std::uint8_t* target) {
                    for (std::size_t x = 0; x < width; ++x) {
                        storeLittle(target + 4 * x, convert(loadLittle32(source + 4 * x)), 4);
                    }
                });
}

// Masks that put each channel in its own byte, as a plain 32-bit pixel has them.
bool hasPlainMasks(const Picture& picture) {
    return picture.format().masks == ChannelMasks{0xFF0000, 0xFF00, 0xFF};
}

void convertRange(Picture& picture, const ChannelTables& tables, Spare spare, RowRange range) {
    if (picture.empty() || range.count == 0) return;
    switch (picture.bitsPerPixel()) {
        case 1:
        case 4:
        case 8:
            convertIndexed(picture, std::move(spare), range, tables);
            return;
        case 16:
            convertSixteenBit(picture, std::move(spare), range, tables);
            return;
        case 24:
            convertPlain<3>(picture, std::move(spare), range, tables);
            return;
        case 32:
            if (picture.format().masks && !hasPlainMasks(picture)) {
                convertMaskedThirtyTwoBit(picture, std::move(spare), range, tables);
            } else {
                convertPlain<4>(picture, std::move(spare), range, tables);
            }
            return;
        default:
            // A picture holds no other depth; a new one must get its own conversion here.
            throw std::logic_error("no conversion for a picture of this depth");
    }
}

}  // namespace

void convertPicture(Picture& picture, const ChannelTables& tables, Spare spare) {
    convertRange(picture, tables, std::move(spare), allRows(picture));
}

void convertStoredRows(Picture& picture, const ChannelTables& tables, std::size_t first,
                       std::size_t count) {
    const auto height = static_cast<std::size_t>(picture.height());
    if (first > height || count > height - first) {
        throw std::invalid_argument("rows outside the picture");
    }
    // In place: the rows outside the range are not touched, so they must stay this picture's.
    (void)picture.writablePixelBytes();
    convertRange(picture, tables, nullptr, {first, count});
}

}  // namespace recolor
