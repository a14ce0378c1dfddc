#include "formats/bmp/bmp_writer.h"

#include <algorithm>
#include <optional>
#include <span>
#include <stdexcept>
#include <utility>
#include <vector>

#include "formats/bmp/bmp_details.h"
#include "formats/bmp/bmp_format.h"
#include "formats/row_stream.h"

namespace recolor {
namespace {

class HeaderBytes {
  public:
    void u16(std::uint32_t value) { little(value, 2); }
    void u32(std::uint32_t value) { little(value, 4); }
    void i32(std::int32_t value) { u32(static_cast<std::uint32_t>(value)); }
    void byte(std::uint8_t value) { bytes_.push_back(value); }
    const std::vector<std::uint8_t>& bytes() const { return bytes_; }

  private:
    void little(std::uint32_t value, int count) {
        for (int i = 0; i < count; ++i) {
            bytes_.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
        }
    }

    std::vector<std::uint8_t> bytes_;
};

// The header fields a picture is written with: those of the file it was read from, less the
// ones that speak for pixels since rewritten.
BmpDetails fieldsToWrite(const PictureFile& file) {
    BmpDetails fields = bmpDetailsOf(file);
    if (fields.revision != file.picture.revision()) {
        fields.coloursUsed = 0;
        fields.coloursImportant = 0;
        fields.fileCopy.reset();
    }
    return fields;
}

// How many colour-table entries the file gets.
std::uint32_t entriesToWrite(const Picture& picture, const BmpDetails& fields) {
    const auto tableSize = static_cast<std::uint32_t>(
        std::min<std::size_t>(picture.colourTable().size(), kMaxColourTableEntries));
    if (picture.bitsPerPixel() <= 8) {
        const std::uint32_t used = fields.coloursUsed;
        return used != 0 && used < tableSize ? used : tableSize;
    }
    return fields.headerKind == HeaderKind::Core ? 0 : tableSize;
}

std::optional<ChannelMasks> masksToWrite(const Picture& picture) {
    const auto& masks = picture.format().masks;
    if (!masks || picture.bitsPerPixel() <= 8) {
        return std::nullopt;
    }
    if (masks->red != 0) {
        return masks;
    }
    if (picture.bitsPerPixel() == 16) {
        return ChannelMasks{0xF800, 0x07E0, 0x001F};
    }
    return ChannelMasks{0xFF0000, 0xFF00, 0xFF};
}

std::uint64_t storedRowBytes(std::uint32_t width, int bytesPerPixel) {
    return (std::uint64_t{width} * static_cast<std::uint64_t>(bytesPerPixel) + 3) / 4 * 4;
}

void fileHeader(HeaderBytes& out, std::uint32_t offBits, std::uint32_t sizeImage) {
    out.u16(kBitmapFileType);
    out.u32(offBits + sizeImage);
    out.u16(0);
    out.u16(0);
    out.u32(offBits);
}

// What the info headers say of the pixels, from a picture or from rows that are still arriving.
struct RowsShape {
    std::int32_t width = 0;
    std::int32_t height = 0;  // negative for rows stored from the top
    int bitsPerPixel = 24;
    std::optional<ChannelMasks> masks;
    std::span<const TableEntry> table;
};

RowsShape shapeOf(const Picture& picture) {
    return {picture.width(),
            picture.rowOrder() == RowOrder::TopDown ? -picture.height() : picture.height(),
            picture.bitsPerPixel(), masksToWrite(picture), picture.colourTable()};
}

HeaderBytes infoHeaders(const RowsShape& picture, const BmpDetails& fields, std::uint32_t entries,
                        std::uint32_t sizeImage) {
    const auto& masks = picture.masks;
    const std::uint32_t offBits = static_cast<std::uint32_t>(kFileHeaderSize) + kInfoHeaderSize +
                                  static_cast<std::uint32_t>(masks ? kMaskBlockSize : 0) +
                                  4 * entries;
    HeaderBytes out;
    fileHeader(out, offBits, sizeImage);
    out.u32(kInfoHeaderSize);
    out.i32(picture.width);
    out.i32(picture.height);
    out.u16(1);
    out.u16(static_cast<std::uint32_t>(picture.bitsPerPixel));
    out.u32(masks ? kMasksCompression : kNoCompression);
    out.u32(sizeImage);
    out.i32(fields.xPelsPerMeter);
    out.i32(fields.yPelsPerMeter);
    out.u32(entries);
    out.u32(fields.coloursImportant);
    if (masks) {
        out.u32(masks->red);
        out.u32(masks->green);
        out.u32(masks->blue);
    }
    for (std::uint32_t i = 0; i < entries; ++i) {
        const TableEntry& entry = picture.table[i];
        out.byte(entry.blue);
        out.byte(entry.green);
        out.byte(entry.red);
        out.byte(0);
    }
    return out;
}

HeaderBytes coreHeaders(const RowsShape& picture, std::uint32_t entries, std::uint32_t sizeImage) {
    const std::uint32_t offBits =
        static_cast<std::uint32_t>(kFileHeaderSize) + kCoreHeaderSize + 3 * entries;
    HeaderBytes out;
    fileHeader(out, offBits, sizeImage);
    out.u32(kCoreHeaderSize);
    out.u16(static_cast<std::uint32_t>(picture.width) & 0xFFFF);
    out.u16(static_cast<std::uint32_t>(picture.height) & 0xFFFF);
    out.u16(1);
    out.u16(static_cast<std::uint32_t>(picture.bitsPerPixel));
    for (std::uint32_t i = 0; i < entries; ++i) {
        const TableEntry& entry = picture.table[i];
        out.byte(entry.blue);
        out.byte(entry.green);
        out.byte(entry.red);
    }
    return out;
}

}  // namespace

void writeBmp(const PictureFile& file, ByteSink& sink) {
    const BmpDetails fields = fieldsToWrite(file);
    if (fields.fileCopy) {
        sink.write(*fields.fileCopy);
        return;
    }
    const Picture& picture = file.picture;
    if (picture.empty()) {
        return;
    }
    // A picture decoded from compressed rows is held as plain 32-bit rows already, so it is
    // written like any other uncompressed picture. Opacity, where a picture read from another
    // format has it, is not a BMP file's: its fourth byte is written as it is and read as unused.
    const auto pixels = picture.pixelBytes();
    const auto sizeImage = static_cast<std::uint32_t>(pixels.size());
    const std::uint32_t entries = entriesToWrite(picture, fields);
    const HeaderBytes headers = fields.headerKind == HeaderKind::Core
                                    ? coreHeaders(shapeOf(picture), entries, sizeImage)
                                    : infoHeaders(shapeOf(picture), fields, entries, sizeImage);
    sink.write(headers.bytes());
    sink.write(pixels);
}

bool writesRowsOf(const RowsHead& head) {
    const std::uint64_t fileBytes = kFileHeaderSize + kInfoHeaderSize +
                                    storedRowBytes(head.width, head.alpha ? 4 : 3) * head.height;
    // A BMP file's size fields hold 32 bits.
    if (fileBytes > UINT32_MAX) return false;
    return head.format != PictureFormat::Bmp || head.bmp != nullptr;
}

void encodeBmp(const EncoderRows& rows, const PictureMetadata& /*metadata*/,
               const EncodeSettings& /*settings*/, ByteSink& sink) {
    if (rows.width == 0 || rows.height == 0) return;
    if (!sink.writesAt()) throw RowsOutOfOrder();
    const std::uint64_t rowBytes = storedRowBytes(rows.width, rows.bytesPerPixel);
    const std::uint64_t sizeImage = rowBytes * rows.height;
    if (sizeImage > UINT32_MAX - kFileHeaderSize - kInfoHeaderSize) {
        throw std::logic_error("a BMP file beyond its size fields");
    }
    // As a whole picture is written: one from another format stored bottom-up with the header
    // fields' defaults and the fourth byte as it is, one from a BMP file as that file was, its
    // rows having neither colour table nor masks (writesRowsOf()).
    const BmpDetails fields = rows.bmp != nullptr ? *rows.bmp : BmpDetails{};
    const bool topDown = fields.streamedOrder == RowOrder::TopDown;
    const auto height = static_cast<std::int32_t>(rows.height);
    const RowsShape shape{static_cast<std::int32_t>(rows.width),
                          topDown ? -height : height,
                          rows.bytesPerPixel * 8,
                          std::nullopt,
                          {}};
    const auto sizeImageField = static_cast<std::uint32_t>(sizeImage);
    const HeaderBytes headers = fields.headerKind == HeaderKind::Core
                                    ? coreHeaders(shape, 0, sizeImageField)
                                    : infoHeaders(shape, fields, 0, sizeImageField);
    sink.write(headers.bytes());
    const std::uint64_t rowsStart = headers.bytes().size();
    // Rows from the top go from the file's end backwards, a piece of a megabyte or so at a
    // time, and never more than the ring holds.
    const std::uint64_t pieceRows = std::clamp<std::uint64_t>(
        (std::uint64_t{1} << 20) / rowBytes, 1, rows.ringRows == 0 ? rows.height : rows.ringRows);
    std::vector<std::uint8_t> piece;
    std::vector<std::span<const std::uint8_t>> pieces;
    // Rows are held padded as the file stores them, their padding as a BMP file's reader kept
    // it or zero, so that they go out as they are; long ones one at a time, without a copy.
    const auto storedBytes = static_cast<std::size_t>(rowBytes);
    const bool asHeld = std::cmp_greater_equal(rows.stride, storedBytes);
    const std::size_t copied =
        asHeld ? storedBytes
               : std::size_t{rows.width} * static_cast<std::size_t>(rows.bytesPerPixel);
    constexpr std::size_t kLongRow = std::size_t{1} << 10;
    for (std::uint32_t y = 0; y < rows.height;) {
        const auto end =
            static_cast<std::uint32_t>(std::min<std::uint64_t>(rows.height, y + pieceRows));
        rows.waitForRows(end);
        if (asHeld && storedBytes >= kLongRow) {
            // In the file's order: from the piece's last row up, when stored bottom-up.
            pieces.clear();
            for (std::uint32_t i = 0; i < end - y; ++i) {
                pieces.emplace_back(rows.row(topDown ? y + i : end - 1 - i), storedBytes);
            }
            sink.writePiecesAt(rowsStart + rowBytes * (topDown ? y : rows.height - end), pieces);
            for (std::uint32_t r = y; r < end; ++r) rows.releaseRows(r + 1);
            y = end;
            continue;
        }
        piece.resize(storedBytes * (end - y));
        if (!asHeld) std::fill(piece.begin(), piece.end(), std::uint8_t{0});
        for (std::uint32_t r = y; r < end; ++r) {
            const std::uint32_t stored = topDown ? r - y : end - 1 - r;
            std::copy_n(rows.row(r), copied,
                        piece.begin() + static_cast<std::ptrdiff_t>(storedBytes * stored));
        }
        sink.writeAt(rowsStart + rowBytes * (topDown ? y : rows.height - end), piece);
        // One row at a time, as the other encoders release them: the reader waits for whole
        // bands of its own size.
        for (std::uint32_t r = y; r < end; ++r) rows.releaseRows(r + 1);
        y = end;
    }
}

}  // namespace recolor
