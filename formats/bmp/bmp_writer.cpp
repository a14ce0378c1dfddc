#include "formats/bmp/bmp_writer.h"

#include <algorithm>
#include <vector>

#include "formats/bmp/bmp_details.h"
#include "formats/bmp/bmp_format.h"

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

void fileHeader(HeaderBytes& out, std::uint32_t offBits, std::uint32_t sizeImage) {
    out.u16(kBitmapFileType);
    out.u32(offBits + sizeImage);
    out.u16(0);
    out.u16(0);
    out.u32(offBits);
}

HeaderBytes infoHeaders(const Picture& picture, const BmpDetails& fields, std::uint32_t entries,
                        std::uint32_t sizeImage) {
    const auto masks = masksToWrite(picture);
    const std::uint32_t offBits = static_cast<std::uint32_t>(kFileHeaderSize) + kInfoHeaderSize +
                                  static_cast<std::uint32_t>(masks ? kMaskBlockSize : 0) +
                                  4 * entries;
    HeaderBytes out;
    fileHeader(out, offBits, sizeImage);
    out.u32(kInfoHeaderSize);
    out.i32(picture.width());
    out.i32(picture.rowOrder() == RowOrder::TopDown ? -picture.height() : picture.height());
    out.u16(1);
    out.u16(static_cast<std::uint32_t>(picture.bitsPerPixel()));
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
        const TableEntry& entry = picture.colourTable()[i];
        out.byte(entry.blue);
        out.byte(entry.green);
        out.byte(entry.red);
        out.byte(0);
    }
    return out;
}

HeaderBytes coreHeaders(const Picture& picture, std::uint32_t entries, std::uint32_t sizeImage) {
    const std::uint32_t offBits =
        static_cast<std::uint32_t>(kFileHeaderSize) + kCoreHeaderSize + 3 * entries;
    HeaderBytes out;
    fileHeader(out, offBits, sizeImage);
    out.u32(kCoreHeaderSize);
    out.u16(static_cast<std::uint32_t>(picture.width()) & 0xFFFF);
    out.u16(static_cast<std::uint32_t>(picture.height()) & 0xFFFF);
    out.u16(1);
    out.u16(static_cast<std::uint32_t>(picture.bitsPerPixel()));
    for (std::uint32_t i = 0; i < entries; ++i) {
        const TableEntry& entry = picture.colourTable()[i];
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
                                    ? coreHeaders(picture, entries, sizeImage)
                                    : infoHeaders(picture, fields, entries, sizeImage);
    sink.write(headers.bytes());
    sink.write(pixels);
}

}  // namespace recolor
